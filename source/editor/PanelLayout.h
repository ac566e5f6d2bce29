#pragma once

// Where everything sits on the front panel, in the panel's logical pixels
// (x, y, width, height; the editor scales the whole panel). The panel is built
// once from these and never lays itself out again.

#include <juce_graphics/juce_graphics.h>

namespace ostrel::panelLayout
{
using Box = juce::Rectangle<int>;

// Header: title, PROM status line, LOAD PROMS... button and the rule below them.
inline const Box title { 22, 10, 300, 34 };
inline const Box statusLine { 300, 12, 690, 30 };
inline const Box loadButton { 1004, 12, 160, 30 };
// The factory preset menu, between the title's text and the status line.
inline const Box presetButton { 190, 12, 104, 30 };
inline const Box headerRule { 16, 48, 1148, 1 };
constexpr int headerHeight = 50; // the strip repainted when the status line changes

// The four framed sections.
inline const Box delayTapsSection { 16, 56, 1148, 300 };
inline const Box timeSlideSection { 16, 366, 436, 278 };
inline const Box modeAndMemoriesSection { 462, 366, 340, 278 };
inline const Box inputFeedbackOutputSection { 812, 366, 352, 278 };

// DELAY TAPS: eight columns, 142 pixels apart, tap n = 1..8.
inline int tapColumnX (int n) { return 52 + 142 * (n - 1); }
inline Box tapRouteSwitch (int n) { return { tapColumnX (n) + 32, 92, 78, 22 }; }
inline Box tapTimeDisplay (int n) { return { tapColumnX (n) - 24, 118, 134, 50 }; }
inline Box tapLevelKnob (int n) { return { tapColumnX (n), 196, 86, 136 }; }

// TIME SLIDE.
inline const Box slideDisplay { 30, 420, 128, 46 };
inline const Box limitDisplay { 172, 420, 128, 46 };
inline const Box rateDisplay { 314, 420, 128, 46 };
inline const Box autoSlideKey { 30, 484, 160, 46 };
inline const Box slideHelpText { 204, 480, 236, 54 };
inline const Box tapStrip { 30, 544, 410, 88 };

// MODE & MEMORIES.
inline const Box delayModeKey { 474, 398, 102, 40 };
inline const Box reverbModeKey { 582, 398, 102, 40 };
inline const Box echoModeKey { 690, 398, 102, 40 };
inline const Box echoDisplay { 474, 470, 150, 46 };
inline const Box reverbMemoryCaption { 640, 448, 150, 20 };
inline const Box reverbMemoryWheel { 650, 470, 64, 46 };
inline const Box reverbProgramsText { 720, 470, 76, 46 };
inline const Box delayMemoryCaption { 474, 526, 160, 20 };
inline const Box delayMemoryWheel { 474, 548, 64, 46 };
inline const Box memoryStation { 546, 548, 136, 46 };
inline const Box companderKey { 690, 530, 104, 46 };
inline const Box timeEditsKey { 690, 584, 104, 46 };
inline const Box memoryHelpText { 474, 600, 210, 34 };

// INPUT / FEEDBACK / OUTPUT.
inline const Box inputLevelKnob { 824, 398, 82, 124 };
inline const Box inputMeter { 912, 404, 26, 112 };
inline const Box bypassLevelKnob { 946, 398, 82, 124 };
inline const Box bypassKey { 1036, 410, 118, 46 };
inline const Box bypassHelpText { 1038, 462, 120, 54 };
inline const Box feedbackKnob { 826, 516, 80, 122 };
inline const Box lfResponseKnob { 910, 516, 80, 122 };
inline const Box hfResponseKnob { 994, 516, 80, 122 };
inline const Box outputTrimKnob { 1078, 516, 80, 122 };
} // namespace ostrel::panelLayout
