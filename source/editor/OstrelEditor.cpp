#include "editor/OstrelEditor.h"

#include "editor/PanelContent.h"
#include "processor/OstrelProcessor.h"

namespace ostrel
{
OstrelEditor::OstrelEditor (OstrelProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    setLookAndFeel (&lookAndFeel);

    content = std::make_unique<Content> (processor);
    addAndMakeVisible (*content);

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    setResizeLimits (708, 396, 2360, 1320);
    setSize (1003, 561);

    startTimerHz (30);
}

OstrelEditor::~OstrelEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
    content.reset();
}

void OstrelEditor::paint (juce::Graphics&) {}

void OstrelEditor::resized()
{
    // The panel keeps its logical bounds; only the transform follows the window.
    if (content != nullptr)
        content->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) CONTENT_WIDTH));
}

void OstrelEditor::timerCallback()
{
    content->refresh();

    // Paint the repaints just requested now, so the displays move at the timer's rate.
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}
} // namespace ostrel
