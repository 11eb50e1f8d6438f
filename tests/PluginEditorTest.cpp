/*
 * Builds the plugin's editor without opening a window on screen and checks layout, sizing, hit
 * testing, captions, sharpness, contrast, tooltips, keyboard order and preset names. Most tests
 * take an EditorFixture, change it through the processor or the editor, then read component state
 * directly or paint into an image and measure pixels. Where the state at opening matters, the
 * processor is prepared first and an Editor is built on it afterwards. The readability tests share
 * a chain of helpers: everyCaption feeds textsOf, whose boxes are sampled by medianUnder and
 * judged by contrast. Periodic updates are run by calling timerCallback by hand.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace molvane::test;

TEST (PluginEditor, LayoutAtTheReferenceSize)
{
    EditorFixture f;
    auto& e = *f.editor;
    ASSERT_EQ (e.getWidth(), 1024);
    ASSERT_EQ (e.getHeight(), 680);

    // A null font marks a row whose text height is not checked, and its fontHeight of 0 is then
    // ignored. Bounds are whole pixels in the editor's coordinates, so neighbours can be checked
    // by eye: the PACE slider starts at 358 and is 61 tall, and its caption starts at 419.
    struct Row { const char* label; juce::Component* component; juce::Rectangle<int> bounds; float fontHeight; juce::Label* font; };
    const Row rows[] {
        { "PACE slider", &e.paceKnob.slider, { 76, 358, 76, 61 }, 0, nullptr },
        { "PACE caption", &e.paceKnob.label, { 76, 419, 76, 15 }, 10.8f, &e.paceKnob.label },
        { "SIZE slider", &e.stageKnobs[0].slider, { 57, 495, 47, 52 }, 0, nullptr },
        { "SIZE caption", &e.stageKnobs[0].label, { 57, 547, 47, 13 }, 9.36f, &e.stageKnobs[0].label },
        { "GRANULE title", &e.stageTitles[0], { 64, 467, 58, 23 }, 12.92f, &e.stageTitles[0] },
        { "grain SYNC", &e.grainSyncToggle, { 125, 470, 45, 18 }, 0, nullptr },
        { "FROST switch", &e.stageToggles[5], { 833, 469, 16, 20 }, 0, nullptr },
        { "scene A", &e.sceneButtons[0], { 606, 361, 25, 28 }, 0, nullptr },
        { "preset box", &e.presetBox, { 401, 363, 145, 29 }, 0, nullptr },
        { "previous preset", &e.previousPresetButton, { 515, 365, 14, 25 }, 0, nullptr },
        { "next preset", &e.nextPresetButton, { 530, 365, 14, 25 }, 0, nullptr },
        { "undo", &e.undoButton, { 550, 363, 21, 29 }, 0, nullptr },
        { "redo", &e.redoButton, { 575, 363, 21, 29 }, 0, nullptr },
        { "OUT slider", &e.outKnob.slider, { 899, 358, 69, 61 }, 0, nullptr },
        { "route display", &e.routeDisplay, { 0, 0, 1024, 680 }, 0, nullptr },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.component->getBounds(), row.bounds) << row.label;
        if (row.font != nullptr)
        {
            // The heights are floats that come from scaling, so they are compared with a small
            // tolerance, while the integer bounds above must match exactly.
            EXPECT_NEAR (row.font->getFont().getHeight(), row.fontHeight, 1e-3f) << row.label;
        }
    }
}

// The step buttons lie on top of the preset box, so a long name could run beneath them. At the
// reference size the box spans 401 to 546 and the previous button starts at 515, which leaves the
// name the part to its left.
TEST (PluginEditor, ThePresetsNameStopsShortOfTheStepButtonsAtEverySize)
{
    EditorFixture f;
    auto& e = *f.editor;
    for (const int width : { 768, 1024, 1536 })
    {
        // The integer division is exact for these three widths: 768 gives 510, 1024 gives 680 and
        // 1536 gives 1020. The constrainer therefore has nothing to correct.
        e.setBoundsConstrained ({ 0, 0, width, width * 680 / 1024 });
        // The combo box keeps its text in a Label of its own, which it does not expose, so the
        // label is looked up among the children.
        juce::Label* name = nullptr;
        for (auto* child : e.presetBox.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                name = label;
        ASSERT_NE (name, nullptr);
        // The label's bounds are relative to the preset box, while the buttons are placed in the
        // editor. Adding the box's position brings both into one coordinate system; without it the
        // intersection test would compare unrelated places.
        const auto text = name->getBounds() + e.presetBox.getPosition();
        const auto box = e.presetBox.getBounds();
        for (auto* button : { &e.previousPresetButton, &e.nextPresetButton })
        {
            EXPECT_TRUE (box.contains (button->getBounds())) << button->getTitle() << " at " << width;
            EXPECT_FALSE (text.intersects (button->getBounds())) << button->getTitle() << " at " << width;
            EXPECT_GE (button->getWidth(), 10) << button->getTitle() << " at " << width;
        }
        EXPECT_GE (text.getWidth(), box.getWidth() / 2) << "the name keeps most of the box at " << width;
    }
}

TEST (PluginEditor, ResizesWithinLimitsAtAFixedAspectRatio)
{
    EditorFixture f;
    auto& e = *f.editor;
    EXPECT_TRUE (e.isResizable());

    // Both requests have the wrong shape as well as a size out of range, so the result has to
    // satisfy the limits and the proportions together. 500 x 300 grows to the smallest size, and
    // 3000 x 2000 shrinks to the largest.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cases[] {
        { { 0, 0, 500, 300 }, { 0, 0, 768, 510 } },
        { { 0, 0, 3000, 2000 }, { 0, 0, 1536, 1020 } },
    };
    for (const auto& [asked, expected] : cases)
    {
        e.setBoundsConstrained (asked);
        EXPECT_EQ (e.getBounds(), expected);
    }

    // This request is within the limits but too tall for its width. Which side gives way is left
    // open; the ratio alone is checked, about 1.506, with room for rounding to whole pixels.
    e.setBoundsConstrained ({ 0, 0, 1280, 1000 });
    EXPECT_NEAR ((double) e.getWidth() / e.getHeight(), 1024.0 / 680.0, 0.01);

    // However small the window, captions keep a readable font.
    e.setBoundsConstrained ({ 0, 0, 768, 510 });
    // Index 7 is the last of the second stage's four knobs. Plain scaling would take a 9.36
    // caption to 9.36 x 0.75 = 7.02 at this width, so the check holds only if the font height has
    // a floor.
    EXPECT_GE (e.stageKnobs[7].label.getFont().getHeight(), 9.0f);
}

TEST (PluginEditor, ClicksOffTheSlotsAndOnCaptionsReachWhatLiesBeneath)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.setVisible (true); // as in its window; hit tests only find visible components

    EXPECT_EQ (e.getComponentAt (e.paceKnob.slider.getBounds().getCentre()), &e.paceKnob.slider)
        << "the route display covers the window but lets this click through";
    // Captions have to be transparent to the mouse, so that a click on one goes to whatever lies
    // under it.
    EXPECT_NE (e.getComponentAt (e.stageKnobs[2].label.getBounds().getCentre()), &e.stageKnobs[2].label);
    // The fractions are the centre of a route slot, as in textsOf below, and come to about (508,
    // 257) in pixels. There the display that covers the window must take the click itself, unlike
    // over the knob above.
    EXPECT_EQ (e.getComponentAt ((int) (0.4961f * 1024), (int) (0.3787f * 680)), &e.routeDisplay);
    EXPECT_EQ (e.getComponentAt (300, 100), &e) << "empty artwork belongs to the editor";
}

TEST (PluginEditor, TheHeaderNamesTheVersionAndAClickOnItShowsTheAboutBox)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.setVisible (true);
    juce::StringArray shown;
    // Replacing the callback collects the text in a list instead of showing a box, so the test can
    // count how often it was asked for and read what it would have said.
    e.showAbout = [&shown] (const juce::String& text) { shown.add (text); };

    const juce::String version = JucePlugin_VersionString;
    ASSERT_TRUE (version.containsChar ('.'));
    // The medallion's centre and the edge of its bezel are the about area's; the corner of its
    // square and the name beside it are not.
    for (const juce::Point<int> p : { juce::Point<int> (120, 117), { 120 + 52, 117 }, { 120, 117 - 52 } })
        EXPECT_EQ (e.getComponentAt (p), &e.aboutArea) << p.toString();
    for (const juce::Point<int> p : { juce::Point<int> (120 + 50, 117 + 50), { 300, 117 } })
        EXPECT_NE (e.getComponentAt (p), &e.aboutArea) << p.toString();
    EXPECT_TRUE (e.aboutArea.getTooltip().contains ("Molvane Tindrel " + version)) << e.aboutArea.getTooltip();

    // Mouse events carry positions local to the component that receives them, so the centre is
    // taken from the local bounds and not from the window.
    const auto centre = e.aboutArea.getLocalBounds().getCentre().toFloat();
    e.aboutArea.mouseDown (mouseAt (e.aboutArea, centre));
    e.aboutArea.mouseUp (mouseAt (e.aboutArea, centre));
    // Press and release together must count as one click. The assertion stops the test here if
    // nothing was shown, because the next line reads the first entry.
    ASSERT_EQ (shown.size(), 1);
    EXPECT_TRUE (shown[0].startsWith ("Molvane Tindrel " + version + "\n")) << shown[0];

    EXPECT_FALSE (shown[0].contains ("(")) << "no format named outside a host: " << shown[0];

    // In a host, the box names the format the effect runs in.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    EditorFixture inHost;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_TRUE (inHost.editor->aboutText().startsWith ("Molvane Tindrel " + version + " (LV2)\n")) << inHost.editor->aboutText();
}

TEST (PluginEditor, ControlsShowTheProcessorsStateWhenOpened)
{
    // The processor is changed before the editor exists, and no tick is run by hand afterwards.
    // The controls must therefore pick up their state while the editor is being constructed.
    MolvaneTindrelAudioProcessor processor;
    setPlain (processor, "fdrive", 0.8f);
    setPlain (processor, IDs::limit, 0.0f);
    // The program is chosen after the two parameters are set, so a preset may overwrite them. That
    // is why the drive is compared below with what the processor holds now and not with 0.8. The
    // limiter, in contrast, is expected to stay off through the change.
    processor.setCurrentProgram (3);
    Editor editor (processor);

    // Item ids are the program index plus one, because a combo box reserves id 0 for no selection.
    // Program 3 is therefore id 4.
    EXPECT_EQ (editor.presetBox.getSelectedId(), 4);
    EXPECT_EQ (editor.presetBox.getText(), "Soundscape Drifter");
    // Stage knobs lie in one flat array, four to a stage, so stage s and knob k are at s * 4 + k.
    // Here that is the first knob of the fourth stage; 2 * 4 + 3 further down is the last knob of
    // the third.
    EXPECT_NEAR (editor.stageKnobs[3 * 4 + 0].slider.getValue(), processor.parameters().getRawParameterValue ("fdrive")->load(), 1e-6);
    EXPECT_FALSE (editor.limitToggle.getToggleState());
    EXPECT_TRUE (editor.stageToggles[0].getToggleState());
    EXPECT_EQ (editor.stageKnobs[4 * 4].label.getText(), "LEN");
    EXPECT_EQ (editor.stageKnobs[2 * 4 + 3].label.getText(), "MIX");
    EXPECT_EQ (editor.stageTitles[5].getTooltip(), "FROST on/off. Right-click: pin the stage");
    // Any modifier stores; the words name the keys of Linux and Windows.
    EXPECT_EQ (editor.sceneButtons[2].getTooltip(), "Scene C: click to recall, Ctrl/Shift/Alt-click to store the current sound");
}

TEST (PluginEditor, PaintsTheArtworkOrTheGradientWithoutIt)
{
    EditorFixture f;
    auto& e = *f.editor;
    ASSERT_TRUE (e.background.isValid());
    // The artwork is twice the reference size in both directions, so a display with two pixels per
    // point can show it pixel for pixel.
    EXPECT_EQ (e.background.getWidth(), 2048);
    EXPECT_EQ (e.background.getHeight(), 1360);

    // Kept for people to look at: the whole window rendered offscreen.
    const auto window = render (e);
    juce::File output = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("editor-offscreen.png");
    // A FileOutputStream on an existing file starts writing at its end. Without the delete, a
    // second run would append its picture to the old one, and viewers would go on showing the
    // first.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (window, stream));

    // An invalid image takes the painter down its fallback path, the gradient.
    e.background = {};
    const auto plain = render (e);
    // The samples are taken near the left edge, one row in from the top and from the bottom of
    // 680. The gradient has moved on slightly by then, which the tolerance of 2 covers. The alpha
    // check makes sure that the fallback still fills the window opaquely.
    const auto top = plain.getPixelAt (3, 1), bottom = plain.getPixelAt (3, 678);
    EXPECT_NEAR (top.getRed(), 0x11, 2);
    EXPECT_NEAR (top.getGreen(), 0x10, 2);
    EXPECT_NEAR (bottom.getRed(), 0x07, 2);
    EXPECT_EQ (top.getAlpha(), 255);
}

namespace
{
// A software renderer that also notes every glyph it is asked to draw.
struct GlyphRecorder final : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    // The glyph is noted and then passed on, so the picture comes out as it would with the plain
    // renderer. The recorded order is the drawing order, which lets a caption be compared with its
    // expected glyph sequence.
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        glyphs.add (glyph);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }
    juce::Array<int> glyphs;
};

// Every caption of the window: the knobs' and the stage titles.
std::vector<std::pair<const char*, juce::Label*>> everyCaption (Editor& e)
{
    // The names serve failure messages alone. The pointers refer to labels inside the editor, so
    // the list must not outlive it.
    std::vector<std::pair<const char*, juce::Label*>> captions { { "pace", &e.paceKnob.label }, { "rabid", &e.rabidKnob.label },
                                                                 { "morph", &e.morphKnob.label }, { "in", &e.inKnob.label },
                                                                 { "mix", &e.mixKnob.label }, { "out", &e.outKnob.label } };
    // Taken by reference, because the address stored has to be that of the editor's own label and
    // not of a copy that ends with the loop.
    for (auto& k : e.stageKnobs)
        captions.push_back ({ "stage knob", &k.label });
    for (auto& title : e.stageTitles)
        captions.push_back ({ "stage title", &title });
    return captions;
}

// Turns JUCE arrays into vectors, which the test framework compares element by element and prints
// in full when they differ.
std::vector<int> glyphsOf (const juce::Array<int>& glyphs) { return { glyphs.begin(), glyphs.end() }; }
} // namespace

TEST (PluginEditor, CaptionsFitWholeAtEverySize)
{
    EditorFixture f;
    auto& e = *f.editor;
    const juce::Rectangle<int> sizes[] { { 0, 0, 768, 510 }, { 0, 0, 1024, 680 }, { 0, 0, 1536, 1020 } };
    for (const float synced : { 0.0f, 1.0f }) // the synced knobs' captions change to BEAT
    {
        for (auto* id : { IDs::gsync, IDs::wsync, IDs::sqsync })
            setPlain (f.processor, id, synced);
        // The tick is run by hand so that the captions follow the sync parameters just set.
        // Without it the second round would measure the unsynced captions again.
        e.timerCallback();
        for (const auto& size : sizes)
        {
            e.setBoundsConstrained (size);
            // If the constrainer altered the size, the measurements would belong to another window
            // than the one named in the messages.
            ASSERT_EQ (e.getBounds(), size);
            for (const auto& [name, caption] : everyCaption (e))
            {
                auto& label = *caption;
                const auto text = label.getText();
                const auto where = juce::String (name) + " '" + text + "' at " + juce::String (size.getWidth());

                // The squeeze the label allows brings the text's width within its text area.
                juce::GlyphArrangement line;
                line.addLineOfText (label.getFont(), text, 0.0f, 0.0f);
                // Measures from the left edge of the first glyph to the right edge of the last, at
                // full width. This relies on the caption having at least one glyph.
                const float width = line.getGlyph (line.getNumGlyphs() - 1).getRight() - line.getGlyph (0).getLeft();
                // A label with a minimum scale of 0 uses the default of the Font class, so that
                // value has to be put in its place. Multiplying by the 0 itself would let a text
                // of any length pass.
                const float squeeze = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale()
                                                                                : juce::Font::getDefaultMinimumHorizontalScaleFactor();
                const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
                // For example, a text 60 wide with a squeeze of 0.7 needs 42 pixels, so it passes
                // in an area of 43 and fails in one of 42. The area leaves out the label's border,
                // where no text is laid out.
                EXPECT_LT (width * squeeze, (float) area.getWidth()) << where;
                EXPECT_GE (squeeze, 0.6f) << where << ": squeezed past reading";

                // Drawn by its look and feel, every glyph of the caption and nothing else.
                juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
                GlyphRecorder recorder (image);
                {
                    // The graphics context is scoped so that it is finished with the recorder
                    // before the glyphs are read.
                    juce::Graphics g (recorder);
                    label.paintEntireComponent (g, false);
                }
                juce::Array<int> expected;
                juce::Array<float> offsets;
                // These are the glyphs of the whole text. A caption cut short or ended with an
                // ellipsis would draw a different sequence, even if its measured width seemed to
                // fit. The offsets are required by the call and are not used.
                label.getFont().getGlyphPositions (text, expected, offsets);
                EXPECT_EQ (glyphsOf (recorder.glyphs), glyphsOf (expected)) << where;
            }
        }
    }
}

namespace
{
// Fine detail: the mean absolute Laplacian of the colour channels over the inner pixels.
double fineDetail (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    long count = 0;
    // The outermost rows and columns are left out because each pixel needs four neighbours. An
    // image less than three pixels wide or tall has no inner pixels, and the function returns 0
    // instead of dividing by zero.
    for (int y = 1; y + 1 < data.height; ++y)
        for (int x = 1; x + 1 < data.width; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            const juce::Colour around[] { data.getPixelColour (x - 1, y), data.getPixelColour (x + 1, y),
                                          data.getPixelColour (x, y - 1), data.getPixelColour (x, y + 1) };
            for (auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
            {
                // A flat or evenly sloping area gives 0 and an isolated step gives a large value:
                // a channel at 100 among neighbours at 90 gives 400 - 360 = 40. Absolute values
                // are summed, since light and dark detail would otherwise cancel out.
                int laplacian = 4 * (int) (c.*channel)();
                for (const auto& a : around)
                    laplacian -= (int) (a.*channel)();
                sum += std::abs (laplacian);
            }
            // Counted once per pixel although three channels are added to the sum. The result is
            // thus three times a per-channel mean, a factor that drops out when two results are
            // divided.
            ++count;
        }
    return count > 0 ? sum / (double) count : 0.0;
}
} // namespace

TEST (PluginEditor, ArtworkIsAsSharpAsTheDisplaysPixels)
{
    // The window's own painting (the artwork, without the controls) into a context with 1 or 2
    // physical pixels per logical pixel, against the artwork drawn straight to those pixels.
    EditorFixture f;
    auto& e = *f.editor;
    struct Case { int width, height; float scale; };
    // The scales cover both directions of resampling. 1024 x 680 at 2 is exactly the artwork's own
    // 2048 x 1360, the smaller cases shrink it, and 1536 x 1020 at 2 enlarges it to 3072 x 2040.
    const Case cases[] { { 1024, 680, 1.0f }, { 1024, 680, 2.0f }, { 768, 510, 2.0f }, { 768, 510, 1.5f }, { 1536, 1020, 2.0f } };
    for (const auto& c : cases)
    {
        e.setSize (c.width, c.height);
        const int pw = juce::roundToInt ((float) c.width * c.scale), ph = juce::roundToInt ((float) c.height * c.scale);

        juce::Image painted (juce::Image::ARGB, pw, ph, true);
        {
            juce::Graphics g (painted);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            // Makes sure the context really reports the scale. A painter that asks for the
            // physical pixel size would otherwise be tested under the wrong conditions, and the
            // comparison would mean little.
            ASSERT_FLOAT_EQ (g.getInternalContext().getPhysicalPixelScaleFactor(), c.scale);
            e.paint (g);
        }
        juce::Image direct (juce::Image::ARGB, pw, ph, true);
        {
            juce::Graphics g (direct);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (e.background, direct.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        }

        // A ratio well below 1 means detail was lost, as when the artwork is first reduced to
        // logical pixels and then enlarged again. A ratio well above 1 means the painting has
        // harder edges than a good resampling gives. Both fail.
        const double ratio = fineDetail (painted) / fineDetail (direct);
        std::cout << c.width << "x" << c.height << " at scale " << c.scale << ": fine detail " << ratio << " of the direct drawing\n";
        EXPECT_NEAR (ratio, 1.0, 0.05) << c.width << "x" << c.height << " at scale " << c.scale;
    }
}

// The editor opens at the size the session was saved with, kept to its limits and proportions,
// and a resize is kept in the session for the next save.
TEST (PluginEditor, OpensAtTheSessionsSizeAndKeepsItsResizes)
{
    const struct { juce::Rectangle<int> saved, opened; } cases[] {
        { {}, { 0, 0, 1024, 680 } },                       // never sized: the reference size
        { { 0, 0, 1280, 850 }, { 0, 0, 1280, 850 } },
        { { 0, 0, 1280, 600 }, { 0, 0, 1280, 850 } },      // another shape: the editor's proportions
        { { 0, 0, 9000, 6000 }, { 0, 0, 1536, 1020 } },    // beyond the largest
        { { 0, 0, 300, 200 }, { 0, 0, 768, 510 } },        // below the smallest
    };
    for (const auto& c : cases)
    {
        MolvaneTindrelAudioProcessor processor;
        // Stored before the editor is built, since the size is expected to be read at opening. The
        // empty first case stores 0 x 0, which has to count as no size at all and not as one below
        // the smallest.
        processor.sessionModel().setEditorSize (c.saved.getWidth(), c.saved.getHeight());
        Editor editor (processor);
        EXPECT_EQ (editor.getBounds(), c.opened) << c.saved.toString();

        editor.setBoundsConstrained ({ 0, 0, 900, 600 });
        // Proves that the resize took effect, so that the next check compares the session with a
        // new size and not with the one the editor opened at.
        EXPECT_NE (editor.getBounds(), c.opened);
        // Compared with the size the editor really took, because 900 x 600 does not have its exact
        // proportions (900 wide would want about 597.7) and gets adjusted.
        EXPECT_EQ (processor.sessionModel().editorSize(), juce::Rectangle<int> (editor.getWidth(), editor.getHeight()));
    }
}

namespace
{
// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        // Undoes the sRGB transfer curve, which is a straight line close to black and a power
        // curve above it. The channel weights below apply to linear light and add up to 1, so
        // white has luminance 1 and black 0.
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    // The order of the arguments does not matter, since the lighter one goes on top. Equal colours
    // give 1, and black against white gives 1.05 / 0.05 = 21. The 0.05 also keeps the division
    // defined for black.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// The colour under a box of the picture, by its median luminance.
juce::Colour medianUnder (const juce::Image& picture, juce::Rectangle<int> box)
{
    // Pixels of the box that fall outside the picture are skipped. If none are left, the result is
    // the default colour, which is transparent black.
    std::vector<juce::Colour> pixels;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (picture.getBounds().contains (x, y))
                pixels.push_back (picture.getPixelAt (x, y));
    if (pixels.empty())
        return {};
    // Only the middle element has to be in its sorted place, so a full sort is not needed. The
    // median ignores a few bright or dark lines that cross the box, which would shift a mean.
    std::nth_element (pixels.begin(), pixels.begin() + (long) pixels.size() / 2, pixels.end(),
                      [] (juce::Colour a, juce::Colour b) { return luminance (a) < luminance (b); });
    return pixels[pixels.size() / 2];
}

// What a text carries, as the window draws it: its height, its colour (over any fill its
// control paints first) and the box of the window it lies on.
struct Text
{
    juce::String what;
    float height;
    juce::Colour colour;
    juce::Rectangle<int> box;
    // Empty when the text stands directly on the artwork. When set, it is laid over the artwork's
    // colour before the contrast is measured.
    std::optional<juce::Colour> fill;
};

// These are window coordinates as long as the control is a direct child of the editor, and they
// have to be, because the boxes are used to read pixels from a picture of the window.
juce::Rectangle<int> inParent (juce::Component& c) { return c.getBoundsInParent(); }

std::vector<Text> textsOf (Editor& e)
{
    std::vector<Text> texts;
    for (auto& [name, label] : everyCaption (e))
        texts.push_back ({ juce::String (name) + " " + label->getText(), label->getFont().getHeight(),
                           label->findColour (juce::Label::textColourId), inParent (*label), {} });
    texts.push_back ({ "seed", e.seedLabel.getFont().getHeight(), e.seedLabel.findColour (juce::Label::textColourId), inParent (e.seedLabel), {} });

    // Fully opaque, so the artwork under a pill has no influence on its contrast.
    const juce::Colour pillFill { 0xFF101014 };
    // Both states are listed because their colours differ. The off colour has an alpha of 0xB2,
    // about 70 percent, so it ends up darker than its RGB values suggest and is the harder one to
    // read.
    for (auto* pill : { &e.grainSyncToggle, &e.sweepSyncToggle, &e.hopSyncToggle, &e.tempoToggle, &e.limitToggle })
        for (bool on : { false, true })
            texts.push_back ({ pill->getButtonText() + (on ? " on" : " off"),
                               MolvaneLookAndFeel::pillTextHeight ((float) pill->getHeight() - 2.0f),
                               on ? molvane::gold : molvane::textDim.withAlpha ((juce::uint8) 0xB2), inParent (*pill), pillFill });
    for (auto* button : { &e.newSeedButton, &e.sceneButtons[0] })
        texts.push_back ({ button->getButtonText(), e.lnf.getTextButtonFont (*button, button->getHeight()).getHeight(),
                           molvane::textDim, inParent (*button), pillFill });
    // The active scene turns the colours round, with dark text on an amber fill. The amber is
    // slightly translucent, so it is first mixed with the pill's fill to get the colour that
    // shows.
    texts.push_back ({ "active scene", e.lnf.getTextButtonFont (e.sceneButtons[1], e.sceneButtons[1].getHeight()).getHeight(),
                       molvane::knobDark, inParent (e.sceneButtons[1]), pillFill.overlaidWith (molvane::amber.withAlpha ((juce::uint8) 0xE0)) });
    texts.push_back ({ "preset", e.lnf.getComboBoxFont (e.presetBox).getHeight(), molvane::textDim, inParent (e.presetBox),
                       e.presetBox.findColour (juce::ComboBox::backgroundColourId) });

    // The route's names in their slots: playing, switched off and muted by the Squirrel.
    auto& route = e.routeDisplay;
    // The route's names are not components whose bounds could be asked for, so one slot is worked
    // out from the window size. At 768 x 510, r is about 23 and the slot about 32 x 12 pixels
    // around (381, 193).
    const float r = 0.03f * (float) e.getWidth();
    const auto slot = juce::Rectangle<float> (1.4f * r, 0.5f * r).withCentre ({ 0.4961f * (float) e.getWidth(), 0.3787f * (float) e.getHeight() })
                          .toNearestInt();
    texts.push_back ({ "route name", route.nameTextHeight(), molvane::textDim, slot, {} });
    texts.push_back ({ "route name, stage off", route.nameTextHeight(), molvane::dimmedText, slot, {} });
    texts.push_back ({ "route name, muted", route.nameTextHeight(), molvane::squirrel, slot, {} });
    texts.push_back ({ "MUTED", route.mutedTextHeight(), molvane::squirrel, slot, {} });
    return texts;
}
} // namespace

TEST (PluginEditor, EveryTextIsTallEnoughAndStandsOutAtTheSmallestSize)
{
    EditorFixture f;
    auto& e = *f.editor;
    // The smallest window is the hardest case, since the text heights shrink with it.
    e.setBoundsConstrained ({ 0, 0, 768, 510 });
    ASSERT_EQ (e.getWidth(), 768);

    // The picture under the controls, as the window paints it.
    juce::Image picture (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (picture);
        // Calling paint directly draws the editor's own picture without its child components. With
        // them, the texts would be part of the ground they are measured against.
        e.paint (g);
    }

    for (const auto& text : textsOf (e))
    {
        EXPECT_GE (text.height, 7.0f) << text.what;
        const auto under = medianUnder (picture, text.box);
        const auto ground = text.fill ? under.overlaidWith (*text.fill) : under;
        // The text colour is laid over the ground first, because the contrast formula reads red,
        // green and blue and takes no notice of alpha. A translucent text would otherwise be rated
        // brighter than it looks.
        const double ratio = contrast (ground.overlaidWith (text.colour), ground);
        EXPECT_GE (ratio, 3.0) << text.what << " on " << ground.toDisplayString (false) << " at " << text.box.toString();
    }
}

TEST (PluginEditor, PillCaptionsFitTheirPillsAtEverySize)
{
    EditorFixture f;
    auto& e = *f.editor;
    for (const int width : { 768, 1024, 1536 })
    {
        e.setBoundsConstrained ({ 0, 0, width, width * 680 / 1024 });
        for (auto* pill : { &e.grainSyncToggle, &e.sweepSyncToggle, &e.hopSyncToggle, &e.tempoToggle, &e.limitToggle })
        {
            // As the look and feel lays it out: right of the lamp, squeezed to 0.7 at most.
            const float h = (float) pill->getHeight() - 2.0f;
            // What remains after the outline, the lamp of 0.95 times the inner height and a gap.
            // The grain SYNC pill of 45 x 18 has h = 16 and a room of 45 - 2 - 15.2 - 4 = 23.8
            // pixels, so its caption may be up to 34 wide before squeezing. These figures have to
            // follow the look and feel's layout.
            const float room = (float) pill->getWidth() - 2.0f - 0.95f * h - 4.0f;
            juce::GlyphArrangement line;
            line.addLineOfText (molvane::labelFont (MolvaneLookAndFeel::pillTextHeight (h)), pill->getButtonText().toUpperCase(), 0.0f, 0.0f);
            const float textWidth = line.getBoundingBox (0, -1, true).getWidth();
            EXPECT_LE (0.7f * textWidth, room) << pill->getButtonText() << " at " << width;
        }
    }
}

TEST (PluginEditor, TheArtworksLetteringStandsOutAtTheSmallestSize)
{
    // The headings, the route's hint, IN and OUT and the running order are part of the picture
    // (their size is the artwork's own): found in it by where the artwork puts them.
    EditorFixture f;
    auto& e = *f.editor;
    e.setBoundsConstrained ({ 0, 0, 768, 510 });
    juce::Image picture (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (picture);
        e.paint (g);
    }

    // The edges are fractions of the window's width and height, so they stay tied to places in the
    // artwork.
    struct Box { const char* what; float x0, x1, y0, y1; };
    // The running numbers stand 1.55 radii above the slot centres. The radius is a fraction of the
    // width, so it is multiplied by 1024 / 680 to become one of the height: 0.3787 - 0.0700 gives
    // about 0.309.
    const float numberY = 0.3787f - 1.55f * 0.03f * 1024.0f / 680.0f;
    const Box boxes[] {
        { "DRAG A STAGE TO REORDER", 0.70f, 0.955f, 0.262f, 0.29f },
        { "ROUTE", 0.18f, 0.24f, 0.262f, 0.29f },
        { "SQUIRREL", 0.042f, 0.12f, 0.482f, 0.51f },
        { "PRESET", 0.39f, 0.45f, 0.482f, 0.51f },
        { "SCENES", 0.59f, 0.65f, 0.482f, 0.51f },
        { "LEVELS", 0.72f, 0.78f, 0.482f, 0.51f },
        { "IN", 0.183f, 0.205f, 0.365f, 0.392f },
        { "OUT", 0.915f, 0.952f, 0.365f, 0.392f },
        { "1", 0.242f, 0.262f, numberY - 0.02f, numberY + 0.004f },
        { "6", 0.852f, 0.872f, numberY - 0.02f, numberY + 0.004f },
    };
    for (const auto& b : boxes)
    {
        const auto box = juce::Rectangle<float> (b.x0 * 768.0f, b.y0 * 510.0f, (b.x1 - b.x0) * 768.0f, (b.y1 - b.y0) * 510.0f).toNearestInt();
        // Lettering covers less than half of its box, so the median is the ground behind it.
        const auto ground = medianUnder (picture, box);
        // The brightest pixel stands for the letters, because smoothing dims their edges and thin
        // strokes. The search starts from the ground colour, so a box without any lettering gives
        // a contrast close to 1 and fails, which also catches artwork that has moved.
        juce::Colour brightest = ground;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (luminance (picture.getPixelAt (x, y)) > luminance (brightest))
                    brightest = picture.getPixelAt (x, y);
        EXPECT_GE (contrast (brightest, ground), 3.0) << b.what;
    }
}

TEST (PluginEditor, TheWindowShowsTooltipsWithItsOwnTooltipWindow)
{
    EditorFixture f;
    auto& e = *f.editor;
    EXPECT_EQ (e.tooltipWindow.getParentComponent(), &e) << "inside the window, in its look";
    EXPECT_EQ (e.tooltipWindow.findColour (juce::TooltipWindow::textColourId), molvane::gold);
    // What the tooltip window asks of whatever is under the mouse.
    const auto tipOf = [] (juce::Component& c)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (&c);
        return client != nullptr ? client->getTooltip() : juce::String();
    };
    for (auto* c : std::initializer_list<juce::Component*> { &e.sceneButtons[0], &e.stageKnobs[2].slider, &e.presetBox, &e.squirrelToggle,
                                                            &e.stageTitles[1], &e.newSeedButton })
    {
        const auto tip = tipOf (*c);
        EXPECT_TRUE (tip.isNotEmpty()) << c->getTitle();
        EXPECT_FALSE (tip.contains ("Cmd")) << tip;
    }
    EXPECT_TRUE (tipOf (e.routeDisplay).contains ("Chosen: GRANULE")) << tipOf (e.routeDisplay);
}

TEST (PluginEditor, TabWalksEveryControlOnceAndEachHasAnAccessibleTitle)
{
    EditorFixture f;
    auto& e = *f.editor;
    auto traverser = e.createKeyboardFocusTraverser();
    ASSERT_EQ (traverser->getDefaultComponent (&e), &e.routeDisplay) << "the route first, at the top of the window";

    std::vector<juce::Component*> walked;
    // The limit of 100 ends the walk if the order ever runs in a circle. The size check further
    // down then reports it instead of the test hanging.
    for (auto* c = traverser->getDefaultComponent (&e); c != nullptr && walked.size() < 100; c = traverser->getNextComponent (c))
        walked.push_back (c);

    std::vector<juce::Component*> controls { &e.routeDisplay, &e.squirrelToggle, &e.newSeedButton, &e.grainSyncToggle, &e.sweepSyncToggle,
                                             &e.hopSyncToggle, &e.tempoToggle, &e.limitToggle, &e.presetBox,
                                             &e.previousPresetButton, &e.nextPresetButton };
    // The slider inside a knob takes the focus, so that is what the walk has to meet.
    for (auto* k : e.allKnobs())
        controls.push_back (&k->slider);
    for (auto& b : e.sceneButtons)
        controls.push_back (&b);
    for (auto& t : e.stageToggles)
        controls.push_back (&t);

    // Together with the count of one for each expected control, equal sizes prove that Tab stops
    // nowhere else. Undo and redo are not in the list, so a fresh editor must pass them by.
    EXPECT_EQ (walked.size(), controls.size());
    for (auto* c : controls)
    {
        EXPECT_EQ (std::count (walked.begin(), walked.end(), c), 1) << c->getTitle();
        EXPECT_TRUE (c->getTitle().isNotEmpty()) << c->getName();
    }

    // A knob is read out as its parameter and the value the host shows.
    for (auto* k : e.allKnobs())
    {
        auto& parameter = param (f.processor, k->row->id);
        EXPECT_EQ (k->slider.getTitle(), parameter.getName (100));
        // The slider's text must be the parameter's own, so that a screen reader and the host
        // cannot give different values or units.
        EXPECT_EQ (k->slider.getTextFromValue (k->slider.getValue()), parameter.getCurrentValueAsText()) << k->row->id;
    }
}

TEST (PluginEditor, ThePresetsNameIsMarkedOnceTheSoundIsEdited)
{
    EditorFixture f;
    auto& e = *f.editor;
    // Id 6 is program 5. The synchronous notification runs the box's change handler before the
    // call returns, so the name can be checked on the next line.
    e.presetBox.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (e.presetBox.getText(), "Rabid Vandal");

    e.inKnob.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (e.presetBox.getText(), "Rabid Vandal *") << "at once, without waiting for a tick";
    // A tick must neither drop the mark nor add a second one.
    e.timerCallback();
    EXPECT_EQ (e.presetBox.getText(), "Rabid Vandal *");
    EXPECT_EQ (e.presetBox.getItemText (0), f.processor.getProgramName (0)) << "only the preset in use";

    e.presetBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (e.presetBox.getText(), f.processor.getProgramName (1));
    // Leaving an edited preset has to restore its plain name in the list, or the mark would remain
    // on an entry that is no longer in use.
    EXPECT_EQ (e.presetBox.getItemText (5), "Rabid Vandal");

    // Calls the handler directly, as a plain click would. The recall leaves the chosen preset as
    // it is but counts as a change to its sound, so the mark has to appear here too.
    e.sceneButtons[3].onClick();
    EXPECT_EQ (e.presetBox.getText(), f.processor.getProgramName (1) + " *") << "after a recall";

    // A state saved edited opens edited; one saved as the preset left it opens plain.
    for (const bool edited : { true, false })
    {
        MolvaneTindrelAudioProcessor source;
        source.setCurrentProgram (5);
        // Set after the program is chosen, so that the flag that gets saved is the one this round
        // asks for, whatever choosing a program does to it.
        source.sessionModel().setModified (edited);
        MolvaneTindrelAudioProcessor loaded;
        load (loaded, save (source));
        Editor editor (loaded);
        EXPECT_EQ (editor.presetBox.getText(), edited ? "Rabid Vandal *" : "Rabid Vandal");
    }
}
