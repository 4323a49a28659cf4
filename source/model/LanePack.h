/*
 * Wraps N vectors of type V into one lane type with the interface the approximation templates
 * expect, so they run unchanged on a pack. Every operation loops over the parts in index order and
 * hands each part to V's own operation. Loads and stores treat the parts as consecutive runs of
 * floats.
 */
#pragma once

namespace plumtide
{
    /**
        N vectors of type V treated as one: every operation is issued for all N
        before the next one starts, so the long dependency chains of the
        nonlinearities run side by side instead of one after another. Lane
        results are those of V, bit for bit.
    */
    template <typename V, int N>
    struct LanePack
    {
        /* Floats in the whole pack: a four-lane V with N = 10 gives 40. */
        static constexpr int width = V::width * N;
        V part[static_cast<unsigned> (N)];

        static LanePack broadcast (float x) noexcept
        {
            LanePack r;
            for (int i = 0; i < N; ++i)
                r.part[i] = V::broadcast (x);
            return r;
        }

        static LanePack load (const float* p) noexcept
        {
            LanePack r;
            /* Part i reads floats [i * V::width, (i + 1) * V::width); with V::width 4, part 3
               starts at p + 12. */
            for (int i = 0; i < N; ++i)
                r.part[i] = V::load (p + i * V::width);
            return r;
        }

        void store (float* p) const noexcept
        {
            for (int i = 0; i < N; ++i)
                part[i].store (p + i * V::width);
        }

        static LanePack exponentFromRounded (const LanePack& a) noexcept
        {
            LanePack r;
            for (int i = 0; i < N; ++i)
                r.part[i] = V::exponentFromRounded (a.part[i]);
            return r;
        }

/* Each two-operand friend becomes a loop over the parts; being friends, they are found by
   argument-dependent lookup, so unqualified calls such as bitAnd (a, b) in the templates reach
   these for packs and V's own for each part. */
#define PLUMTIDE_PACK_BINARY(signature, expression)                          \
        friend LanePack signature (const LanePack& a, const LanePack& b) noexcept \
        {                                                                     \
            LanePack r;                                                       \
            for (int i = 0; i < N; ++i)                                       \
                r.part[i] = expression;                                       \
            return r;                                                         \
        }

        PLUMTIDE_PACK_BINARY (operator+, a.part[i] + b.part[i])
        PLUMTIDE_PACK_BINARY (operator-, a.part[i] - b.part[i])
        PLUMTIDE_PACK_BINARY (operator*, a.part[i] * b.part[i])
        PLUMTIDE_PACK_BINARY (operator/, a.part[i] / b.part[i])
        PLUMTIDE_PACK_BINARY (bitAnd, bitAnd (a.part[i], b.part[i]))
        PLUMTIDE_PACK_BINARY (bitOr, bitOr (a.part[i], b.part[i]))
        PLUMTIDE_PACK_BINARY (bitXor, bitXor (a.part[i], b.part[i]))
        PLUMTIDE_PACK_BINARY (bitAndNot, bitAndNot (a.part[i], b.part[i]))
        PLUMTIDE_PACK_BINARY (greaterOrEqual, greaterOrEqual (a.part[i], b.part[i]))
        PLUMTIDE_PACK_BINARY (lessOrEqual, lessOrEqual (a.part[i], b.part[i]))
        PLUMTIDE_PACK_BINARY (less, less (a.part[i], b.part[i]))

#undef PLUMTIDE_PACK_BINARY

        friend LanePack select (const LanePack& mask, const LanePack& ifTrue, const LanePack& ifFalse) noexcept
        {
            LanePack r;
            /* Each part is chosen by the mask part with the same index. */
            for (int i = 0; i < N; ++i)
                r.part[i] = select (mask.part[i], ifTrue.part[i], ifFalse.part[i]);
            return r;
        }
    };
}
