#pragma once

namespace plumtide
{
    /** The control value of one conditioned block: sample n gets
        (n + 1) * step + start while ramping, else target. Plain data: the AVX
        kernel must not share inline member functions with the baseline code.
    */
    struct ConditionRamp
    {
        float start = 0.0f;
        float step = 0.0f;
        float target = 0.0f;
        bool ramping = false;
    };
}
