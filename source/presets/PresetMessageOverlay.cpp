/*
 * Shows a message panel over its parent. showMessage and askToConfirm both go through open, which
 * stores the title, the message and the callback, brings the component to the front and takes
 * keyboard focus. answer hides the panel and hands the result to the stored callback.
 * getPanelBounds sizes the panel from the laid-out text, and both resized and paint use that
 * rectangle, so the buttons always sit at the bottom of the drawn panel. A plain message shows
 * only the confirm button and has no callback.
 */
#include "presets/PresetMessageOverlay.h"

#include "BinaryData.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
    // These are pixel sizes; titleHeight and messageHeight are font heights.
    constexpr int margin = 12;
    constexpr int padding = 18;
    constexpr int maximumPanelWidth = 440;
    constexpr int buttonHeight = 30;
    constexpr int buttonWidth = 110;
    constexpr float titleHeight = 21.0f;
    constexpr float messageHeight = 16.0f;

    const juce::Colour shade { 0xb0000000 };
    const juce::Colour panelColour { 0xff232427 };
    const juce::Colour panelEdge { 0xff5c5f64 };
    const juce::Colour titleColour { 0xfffaebd7 };
    const juce::Colour messageColour { 0xffd9d4cc };
    const juce::Colour buttonColour { 0xff3a3c40 };
}

PresetMessageOverlay::PresetMessageOverlay()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::interface_font_ttf,
                                                         (size_t) BinaryData::interface_font_ttfSize))
{
    // The overlay stays hidden until open shows it. It takes keyboard focus so that keyPressed
    // receives Escape and Return.
    setVisible (false);
    setWantsKeyboardFocus (true);

    for (auto* button : { &confirmButton, &cancelButton })
    {
        button->setColour (juce::TextButton::buttonColourId, buttonColour);
        button->setColour (juce::TextButton::textColourOffId, titleColour);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
    }

    cancelButton.setButtonText ("Cancel");
    // Both buttons answer through answer, which ignores a click once the panel is hidden.
    confirmButton.onClick = [this] { answer (true); };
    cancelButton.onClick = [this] { answer (false); };
}

PresetMessageOverlay::~PresetMessageOverlay() = default;

void PresetMessageOverlay::showMessage (const juce::String& newTitle, const juce::String& newMessage)
{
    // With no callback, pressing OK only hides the panel.
    open (newTitle, newMessage, "OK", false, nullptr);
}

void PresetMessageOverlay::askToConfirm (const juce::String& newTitle, const juce::String& newMessage,
                                         const juce::String& confirmButtonText,
                                         std::function<void (bool)> onAnswer)
{
    open (newTitle, newMessage, confirmButtonText, true, std::move (onAnswer));
}

void PresetMessageOverlay::open (const juce::String& newTitle, const juce::String& newMessage,
                                 const juce::String& confirmText, bool withCancel,
                                 std::function<void (bool)> onAnswer)
{
    // A question still open is answered "no" before the new one replaces it.
    if (auto previous = std::exchange (pendingAnswer, nullptr))
        previous (false);

    title = newTitle;
    message = newMessage;
    pendingAnswer = std::move (onAnswer);
    confirmButton.setButtonText (confirmText);
    cancelButton.setVisible (withCancel);

    setVisible (true);
    toFront (false);
    // resized is called by hand because the panel's height depends on the new text even when the
    // overlay's own size is unchanged.
    resized();
    repaint();

    // Focus is taken only while the overlay is on screen.
    if (isShowing())
        grabKeyboardFocus();
}

void PresetMessageOverlay::answer (bool confirmed)
{
    if (! isVisible())
        return;

    setVisible (false);

    // Taken out first: the answer may open the next message.
    if (auto callback = std::exchange (pendingAnswer, nullptr))
        callback (confirmed);
}

bool PresetMessageOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        answer (false);
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        answer (true);
        return true;
    }

    // Other keys are left for other listeners.
    return false;
}

//==============================================================================
juce::Font PresetMessageOverlay::getFont (float height) const
{
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}

namespace
{
    // JUCE's text layout breaks lines only at spaces, so a line holding a word
    // wider than the panel (a file's full path) is cut up here, after a slash
    // where it can be.
    juce::StringArray breakOverlongLine (const juce::String& line, const juce::Font& font, float width)
    {
        juce::StringArray pieces;
        juce::String current;

        for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto next = current + juce::String::charToString (*p);

            // A piece gets at least one character even when that character alone is wider than the
            // panel, so the loop always moves on. Example: with room for ten characters and
            // current "/home/user", the next "/" overflows. The last slash is at 5, so "/home/"
            // becomes a piece and "user/" carries on. A slash at index 0 is not used as a cut.
            if (current.isNotEmpty() && font.getStringWidthFloat (next) > width)
            {
                const auto slash = current.lastIndexOfChar ('/');
                const auto cut = slash > 0 ? slash + 1 : current.length();
                pieces.add (current.substring (0, cut));
                current = current.substring (cut);
            }

            current += juce::String::charToString (*p);
        }

        pieces.add (current);
        return pieces;
    }
}

std::vector<juce::TextLayout> PresetMessageOverlay::layoutMessage (float width) const
{
    const auto font = getFont (messageHeight);
    std::vector<juce::TextLayout> paragraphs;

    const auto addParagraph = [&] (const juce::String& text)
    {
        juce::AttributedString attributed;
        // An empty line is laid out as a single space so that it keeps a line's height. The blank
        // lines in the messages then show as gaps.
        attributed.append (text.isEmpty() ? juce::String (" ") : text, font, messageColour);
        attributed.setWordWrap (juce::AttributedString::byWord);

        juce::TextLayout layout;
        // The width is clamped to at least 1 for an overlay too small to leave room for text.
        layout.createLayout (attributed, juce::jmax (1.0f, width));
        paragraphs.push_back (std::move (layout));
    };

    for (const auto& line : juce::StringArray::fromLines (message))
    {
        auto hasOverlongWord = false;

        // Only lines with a word wider than the panel are cut by hand, each piece becoming its own
        // paragraph. Other lines are wrapped at spaces by the layout.
        for (const auto& word : juce::StringArray::fromTokens (line, " ", {}))
            hasOverlongWord = hasOverlongWord || font.getStringWidthFloat (word) > width;

        if (hasOverlongWord)
            for (const auto& piece : breakOverlongLine (line, font, width))
                addParagraph (piece);
        else
            addParagraph (line);
    }

    return paragraphs;
}

float PresetMessageOverlay::getMessageHeight (float width) const
{
    auto height = 0.0f;

    // Measuring uses the same layout as paint, so the measured height matches what is drawn.
    for (const auto& paragraph : layoutMessage (width))
        height += paragraph.getHeight();

    return height;
}

juce::Rectangle<int> PresetMessageOverlay::getPanelBounds() const
{
    // The panel is at most 440 pixels wide and keeps a 12-pixel margin. In a 400-pixel overlay it
    // is 376 wide, leaving 340 for text.
    const auto width = juce::jmin (maximumPanelWidth, getWidth() - 2 * margin);
    const auto textWidth = (float) (width - 2 * padding);
    // The height is made of padding, a title row of 1.4 × 21 rounded up to 30, the message,
    // padding, the buttons and padding. A 40-pixel message gives 18+30+40+18+30+18 = 154. That is
    // then capped at the overlay's height minus both margins.
    const auto height = padding + (int) std::ceil (titleHeight * 1.4f)
                      + (int) std::ceil (getMessageHeight (textWidth))
                      + padding + buttonHeight + padding;

    return getLocalBounds().withSizeKeepingCentre (juce::jmax (0, width), juce::jmin (height, getHeight() - 2 * margin));
}

void PresetMessageOverlay::resized()
{
    auto row = getPanelBounds().reduced (padding).removeFromBottom (buttonHeight);
    // Each button is at most 110 wide, or half the row less the padding. Confirm goes rightmost
    // and cancel to its left, with a gap of half the padding. Cancel is placed even while hidden.
    const auto width = juce::jmin (buttonWidth, (row.getWidth() - padding) / 2);

    confirmButton.setBounds (row.removeFromRight (width));
    row.removeFromRight (padding / 2);
    cancelButton.setBounds (row.removeFromRight (width));
}

void PresetMessageOverlay::paint (juce::Graphics& g)
{
    g.fillAll (shade);

    const auto panel = getPanelBounds();
    g.setColour (panelColour);
    g.fillRoundedRectangle (panel.toFloat(), 8.0f);
    g.setColour (panelEdge);
    g.drawRoundedRectangle (panel.toFloat().reduced (0.5f), 8.0f, 1.0f);

    auto area = panel.reduced (padding);
    g.setColour (titleColour);
    g.setFont (getFont (titleHeight));
    // The title row has the same height that getPanelBounds allowed for it.
    g.drawText (title, area.removeFromTop ((int) std::ceil (titleHeight * 1.4f)), juce::Justification::centredLeft, true);

    // The message fills what is left between the title and the button row. Paragraphs are stacked
    // downward, each taking its own laid-out height.
    area.removeFromBottom (buttonHeight + padding);
    auto textArea = area.toFloat();

    for (const auto& paragraph : layoutMessage (textArea.getWidth()))
        paragraph.draw (g, textArea.removeFromTop (paragraph.getHeight()));
}
