#pragma once

#include "editor/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ostrel
{
class OstrelProcessor;

// The processor's editor: a thin shell that installs the panel's look and feel,
// shows the front panel scaled uniformly to the window, keeps the window's
// proportions and refreshes the panel 30 times a second.
class OstrelEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // The panel's logical size; the window shows it scaled.
    static constexpr int CONTENT_WIDTH = 1180;
    static constexpr int CONTENT_HEIGHT = 660;
    static constexpr double aspectRatio = 1180.0 / 660.0;

    explicit OstrelEditor (OstrelProcessor& processor);
    ~OstrelEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The front panel (defined in PanelContent.h).
    class Content;
    Content& getContent() noexcept { return *content; }

private:
    void timerCallback() override;

    OstrelProcessor& processor;
    LookAndFeel lookAndFeel;
    std::unique_ptr<Content> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelEditor)
};
} // namespace ostrel
