/*
 * Builds the plug-in's window, lays it out over a background picture and keeps its marks in step
 * with the processor. The constructor ties most controls to parameters through attachments, which
 * carry values both ways, and gives the rest callbacks for scenes, presets, undo and the typed
 * value. State that has no attachment (preset name, undo buttons, scene marks, locks and pins) is
 * compared with what is on show and redrawn where it differs. Positions are fractions of the
 * window, worked out in resized(), so the controls stay on the artwork at any allowed size. The
 * session model holds the window's size, so a reopened editor comes back as it was left.
 */
#include "PluginEditor.h"

#include "core/PluginProcessor.h"

#include <BinaryData.h>

namespace
{
// The limits are 75 % and 150 % of the reference width; heights follow from the 1024:680
// proportion, so the window runs from 768 x 510 to 1536 x 1020.
constexpr int referenceWidth = 1024, referenceHeight = 680;
constexpr int smallestWidth = 768, largestWidth = 1536;
// About sixteen ticks a second, so work done on a tick has to cost next to nothing when no state
// has changed.
constexpr int timerMs = 60;
constexpr int backgroundBandHeight = 32; // logical pixels, see paint()

namespace params = molvane::params;

// Captions and titles are squeezed, never cut, when a word is wider than its space (down to the
// route slot names' squeeze); the space is all of the label's width but a pixel each side.
constexpr float minCaptionSqueeze = 0.6f;
constexpr int captionInset = 1;

// Label would otherwise shorten a long word with an ellipsis. The inset keeps JUCE's wider default
// border from eating into a narrow caption; the scale is the narrowest the glyphs may get, and
// text that fits is drawn at full width.
void squeezeRatherThanCut (juce::Label& label)
{
    label.setBorderSize ({ 1, captionInset, 1, captionInset });
    label.setMinimumHorizontalScale (minCaptionSqueeze);
}

// A stage panel's four knobs, left to right and top to bottom.
constexpr std::array<params::Role, 4> stageKnobRoles { params::Role::main0, params::Role::main1, params::Role::main2,
                                                       params::Role::mix };

// An id that is not in the parameter table stops a debug build at the assertion; a release build
// shows an empty caption instead.
const char* captionOf (const char* paramId)
{
    const auto* p = params::find (paramId);
    jassert (p != nullptr);
    return p != nullptr ? p->caption : "";
}

// A switch named and labelled with its parameter's caption.
void captionSwitch (juce::Button& button, const char* paramId)
{
    button.setName (captionOf (paramId));
    button.setButtonText (captionOf (paramId));
}

void setFontIfChanged (juce::Label& label, const juce::Font& font)
{
    if (label.getFont() != font)
        label.setFont (font);
}
} // namespace

// The order matters towards the end: setSize() calls resized(), which places the controls and
// stores the size in the session, so the controls must be set up and the saved size read before
// it.
MolvaneTindrelAudioProcessorEditor::MolvaneTindrelAudioProcessorEditor (MolvaneTindrelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p), routeDisplay (p),
      presetBrowser (p, molvane::presets::Library::defaultFolder())
{
    auto& apvts = processorRef.parameters();
    setLookAndFeel (&lnf);
    setOpaque (true); // the picture or the gradient covers every pixel

    // The image cache decodes the picture once and shares it between open editors. If decoding
    // fails the image is invalid and paint() falls back to the gradient.
    background = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);

    setupKnob (paceKnob, IDs::sqpace);
    setupKnob (rabidKnob, IDs::sqrabid);

    squirrelToggle.setTooltip ("The Squirrel: on/off. Right-click: focus its hops on the stages that are on");
    squirrelToggle.setTitle ("Squirrel");
    squirrelToggle.setColour (juce::ToggleButton::tickColourId, molvane::squirrel);
    squirrelToggle.onMenu = [this] { showMenu (squirrelMenu(), squirrelToggle, [this] (int item) { squirrelMenuChosen (item); }); };
    addAndMakeVisible (squirrelToggle);
    // getParameter() is dereferenced at once, here and for the other switches, so each id used
    // must exist in the parameter tree.
    squirrelAttachment = std::make_unique<ButtonAttachment> (*this, *apvts.getParameter (IDs::sqon), squirrelToggle);

    newSeedButton.setTitle ("New seed");
    newSeedButton.setTooltip ("Draw a new seed: a new route to start from and a new run of the Squirrel's choices");
    newSeedButton.onClick = [this] { newSeedClicked(); };
    addAndMakeVisible (newSeedButton);

    seedLabel.setJustificationType (juce::Justification::centred);
    seedLabel.setColour (juce::Label::textColourId, molvane::amber);
    seedLabel.setTitle ("Seed");
    seedLabel.setInterceptsMouseClicks (false, false); // a right-click there opens the Squirrel's menu
    addAndMakeVisible (seedLabel);

    // The route display reports its edits through the same pair of calls as the knobs' drags, so
    // both are handled alike.
    routeDisplay.onEditStarted = [this] { editStarted(); };
    routeDisplay.onEditFinished = [this] { editFinished(); };
    addAndMakeVisible (routeDisplay);

    aboutArea.setTitle ("About Molvane Tindrel");
    aboutArea.setTooltip (juce::String ("Molvane Tindrel ") + JucePlugin_VersionString + ": click for more");
    aboutArea.onClick = [this] { showAbout (aboutText()); };
    addAndMakeVisible (aboutArea);

    for (int s = 0; s < 6; ++s)
    {
        const char* stageName = captionOf (IDs::stageOn[(size_t) s]);
        const juce::String tooltip = juce::String (stageName) + " on/off. Right-click: pin the stage";
        auto& title = stageTitles[(size_t) s];
        title.setText (stageName, juce::dontSendNotification);
        title.setTitle (stageName);
        title.setJustificationType (juce::Justification::centred);
        title.setColour (juce::Label::textColourId, molvane::gold);
        squeezeRatherThanCut (title);
        title.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        title.setTooltip (tooltip);
        title.onClick = [this, s] { stageTitleClicked (s); };
        // s is captured by value, since the callback runs long after the loop has ended; the menu
        // opens at the title.
        title.onMenu = [this, s] { showMenu (stageMenu (s), stageTitles[(size_t) s], [this, s] (int item) { stageMenuChosen (s, item); }); };
        addAndMakeVisible (title);

        auto& toggle = stageToggles[(size_t) s];
        toggle.setTooltip (tooltip);
        toggle.setTitle (juce::String (stageName) + " on");
        // A copy of the title's callback: a right-click on the lamp opens the same menu, also
        // placed at the title.
        toggle.onMenu = title.onMenu;
        addAndMakeVisible (toggle);
        stageAttachments[(size_t) s] = std::make_unique<ButtonAttachment> (*this, *apvts.getParameter (IDs::stageOn[(size_t) s]), toggle);

        for (size_t j = 0; j < stageKnobRoles.size(); ++j)
        {
            // Four knobs in a row per stage: stage 2's second knob is 2 * 4 + 1 = 9. resized()
            // uses the same index to place them, so the two must change together.
            auto& knob = stageKnobs[(size_t) s * 4 + j];
            setupKnob (knob, params::rowOf (params::stageOwner (s), stageKnobRoles[j]).id);
            // j = 3 is the stage's mix knob: it gets no stage or main index and so has no lock.
            // For the others the pair is what updateTamingMarks() asks the locks with.
            if (j < 3)
            {
                // The Squirrel nudges the three main controls: they can be locked from it.
                knob.stage = s;
                knob.main = (int) j;
            }
        }
    }

    const std::array<std::pair<SwitchButton*, const char*>, 3> syncs {
        { { &grainSyncToggle, "Sync grain size to the host tempo" },
          { &sweepSyncToggle, "Sync the sweep to the host tempo" },
          { &hopSyncToggle, "Sync the Squirrel's hops to the host tempo" } }
    };
    // Paired with the switches above by position: entry i names the parameter of switch i, so a
    // change of order in one list must be made in the other. Each id must be in the parameter
    // table, as the result of find() is used directly below.
    const std::array<const char*, 3> syncIds { IDs::gsync, IDs::wsync, IDs::sqsync };
    for (size_t i = 0; i < syncs.size(); ++i)
    {
        captionSwitch (*syncs[i].first, syncIds[i]);
        // The short caption is what the eye sees; the title gives screen readers the parameter's
        // full name.
        syncs[i].first->setTitle (params::find (syncIds[i])->name);
        syncs[i].first->setTooltip (syncs[i].second);
        addAndMakeVisible (*syncs[i].first);
        syncAttachments[i] = std::make_unique<ButtonAttachment> (*this, *apvts.getParameter (syncIds[i]), *syncs[i].first);
    }

    tempoToggle.setTooltip ("Tempo mode: sync grains, sweep and hops to the host in one click");
    tempoToggle.setTitle ("Tempo");
    // No attachment here: this switch stands for three parameters at once, so its click goes to a
    // handler rather than to one parameter.
    tempoToggle.onClick = [this] { tempoClicked(); };
    addAndMakeVisible (tempoToggle);

    captionSwitch (limitToggle, IDs::limit);
    limitToggle.setTitle (params::find (IDs::limit)->name);
    limitToggle.setTooltip ("Output limiter: -0.3 dBFS ceiling, transparent below it");
    addAndMakeVisible (limitToggle);
    limitAttachment = std::make_unique<ButtonAttachment> (*this, *apvts.getParameter (IDs::limit), limitToggle);

    const char* const letters[] { "A", "B", "C", "D" };
    for (int k = 0; k < 4; ++k)
    {
        auto& button = sceneButtons[(size_t) k];
        button.setButtonText (letters[k]);
        button.setTitle (juce::String ("Scene ") + letters[k]);
        // Any modifier stores: Ctrl, Shift or Alt on Linux and Windows, Cmd as well on a Mac.
        button.setTooltip (juce::String ("Scene ") + letters[k] + ": click to recall, Ctrl/Shift/Alt-click to store the current sound");
        button.onClick = [this, k] { sceneClicked (k); };
        addAndMakeVisible (button);
    }

    setupKnob (morphKnob, IDs::morph);

    rebuildPresetItems();
    presetBox.setTitle ("Preset");
    presetBox.onChange = [this] { presetChosen(); };
    // Runs when the list is about to open: the folder is read again first, then the items are
    // built from what was found, so the list shows the presets now on disk.
    presetBox.onPopup = [this]
    {
        presetBrowser.refresh();
        rebuildPresetItems();
    };
    presetBox.onStep = [this] (int delta) { stepPreset (delta); };
    // The three dialogs are callable members, looked up when they are used. That is why the about
    // button's onClick can be set further up, before this one is assigned. All of them return at
    // once instead of waiting for the user.
    showAbout = [this] (const juce::String& text)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "About Molvane Tindrel", text, "OK", this);
    };
    tellUser = [this] (const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset", message, "OK", this);
    };
    // onYes runs later, from the message loop, once the box is closed. The code after a call to
    // askUser must therefore not count on the answer; whatever depends on it belongs in onYes.
    askUser = [this] (const juce::String& question, const juce::String& yes, std::function<void()> onYes)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Preset", question, yes, "Cancel", this,
                                            juce::ModalCallbackFunction::create ([onYes = std::move (onYes)] (int button)
                                                                                 {
                                                                                     // JUCE passes 0 for Cancel and for a dismissed box,
                                                                                     // so closing the box counts as a no.
                                                                                     if (button != 0)
                                                                                         onYes();
                                                                                 }));
    };
    addAndMakeVisible (presetBox);

    // Both ends wrap around: after the last user preset comes the first factory one.
    previousPresetButton.setTooltip ("Previous preset (or the mouse wheel over the preset's name)");
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    addAndMakeVisible (previousPresetButton);
    nextPresetButton.setTooltip ("Next preset: the factory presets, then your own");
    nextPresetButton.onClick = [this] { stepPreset (1); };
    addAndMakeVisible (nextPresetButton);

    undoButton.setTooltip ("Undo the last edit (Ctrl+Z)");
    undoButton.onClick = [this] { undoClicked(); };
    addAndMakeVisible (undoButton);
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z or Ctrl+Y)");
    redoButton.onClick = [this] { redoClicked(); };
    addAndMakeVisible (redoButton);
    updateHistoryButtons();

    setupKnob (inKnob, IDs::in);
    setupKnob (mixKnob, IDs::mix);
    setupKnob (outKnob, IDs::out);

    valueField.setJustification (juce::Justification::centred);
    valueField.setSelectAllWhenFocused (true);
    valueField.setTitle ("Typed value");
    // Text that enterTypedValue() refuses leaves the field open, so the user can correct it;
    // Escape closes it without entering anything.
    valueField.onReturnKey = [this]
    {
        if (valueFieldKnob != nullptr && enterTypedValue (*valueFieldKnob, valueField.getText()))
            closeValueField (true);
    };
    valueField.onEscapeKey = [this] { closeValueField (true); };
    valueField.onFocusLost = [this] { closeValueField (false); };
    // Added but hidden: the field takes no space or keyboard focus until it is shown for a knob.
    addChildComponent (valueField);

    // The keyboard walks the controls inside the window; the route display comes first.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setTitle ("Molvane Tindrel");

    setResizable (true, true);
    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio ((double) referenceWidth / (double) referenceHeight);
        // The heights come out whole: 768 * 680 / 1024 = 510 and 1536 * 680 / 1024 = 1020, so the
        // integer division loses nothing and the limits agree with the fixed proportion.
        limits->setSizeLimits (smallestWidth, smallestWidth * referenceHeight / referenceWidth,
                               largestWidth, largestWidth * referenceHeight / referenceWidth);
    }
    // The size the session was saved with, kept to the editor's limits and proportions.
    const auto saved = processorRef.sessionModel().editorSize();
    // The saved height serves just to tell whether a size was saved; the new one is derived from
    // the width. A saved width of 2000 becomes 1536 x 1020, and 900 becomes 900 x 598.
    const int width = saved.isEmpty() ? referenceWidth : juce::jlimit (smallestWidth, largestWidth, saved.getWidth());
    setSize (width, juce::roundToInt ((double) width * referenceHeight / referenceWidth));

    startTimer (timerMs);
    // One tick by hand, so the window opens with current marks and names instead of waiting for
    // the first interval.
    timerCallback();
}

MolvaneTindrelAudioProcessorEditor::~MolvaneTindrelAudioProcessorEditor()
{
    // The look is a member and is destroyed after this body; the components must let go of it
    // first, or they would point at a dead object.
    setLookAndFeel (nullptr);
}

// The callbacks hold the knob by reference, so a Knob must stay at one address for as long as its
// slider lives: the knobs are members of the editor and must not be moved or kept in a container
// that grows.
void MolvaneTindrelAudioProcessorEditor::setupKnob (Knob& k, const char* paramId)
{
    // The value bubble shows on dragging and on hovering, for two seconds in the latter case. With
    // the editor as its parent it is drawn inside the window rather than as a desktop window of
    // its own.
    k.slider.setPopupDisplayEnabled (true, true, this, 2000);
    k.slider.onDragStart = [this] { editStarted(); };
    k.slider.onDragEnd = [this] { editFinished(); };
    k.slider.onMenu = [this, &k] { showMenu (knobMenu (k), k.slider, [this, &k] (int item) { knobMenuChosen (k, item); }); };
    addAndMakeVisible (k.slider);

    k.row = params::find (paramId);
    if (k.row != nullptr)
        k.slider.setTitle (k.row->name);
    k.slider.setTooltip ("Drag, scroll or use the arrow keys; double-click resets; right-click to type a value");

    k.label.setText (captionOf (paramId), juce::dontSendNotification);
    k.label.setJustificationType (juce::Justification::centred);
    k.label.setColour (juce::Label::textColourId, molvane::textDim);
    // Clicks pass through the caption, as they do with the seed, so a right-click on the PACE or
    // RABID caption still counts as one on the Squirrel's area.
    k.label.setInterceptsMouseClicks (false, false);
    squeezeRatherThanCut (k.label);
    addAndMakeVisible (k.label);

    // The old attachment goes before the new one is built. Assigning alone would build the new one
    // first, leaving two attachments on the same slider for a moment.
    k.attachment.reset();
    k.attachment = std::make_unique<SliderAttachment> (processorRef.parameters(), paramId, k.slider);
}

// The caption takes the bottom fifth, the slider the rest. A stage knob at the reference size is
// 65 pixels high: 13 for the caption with a 9.36 font, 52 for the slider. At the smallest size it
// is 48 high with a caption of 9, where 6.48 is raised to the floor of 9.
void MolvaneTindrelAudioProcessorEditor::placeKnob (Knob& k, juce::Rectangle<int> r)
{
    const int lh = juce::jmin (r.getHeight(), r.getHeight() / 5);
    k.slider.setBounds (r.getX(), r.getY(), r.getWidth(), r.getHeight() - lh);
    setFontIfChanged (k.label, molvane::labelFont (juce::jmax ((float) lh * 0.72f, 9.0f)));
    k.label.setBounds (r.getX(), r.getY() + r.getHeight() - lh, r.getWidth(), lh);
}

void MolvaneTindrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (! background.isValid())
    {
        // The gradient has to fill the whole window too, because the editor is declared opaque and
        // nothing behind it is painted.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff11100c), 0.0f, 0.0f,
                                                 juce::Colour (0xff070605), 0.0f, (float) getHeight(), false));
        g.fillAll();
        return;
    }

    // The picture is scaled once to the pixels of the display it lands on (two per logical
    // pixel on a HiDPI screen), then copied pixel for pixel on every repaint.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Sizes in display pixels: a 1024 x 680 window at a scale of 2 needs 2048 x 1360.
    const int width = juce::roundToInt ((float) getWidth() * scale), height = juce::roundToInt ((float) getHeight() * scale);
    if (width <= 0 || height <= 0 || width > background.getWidth() || height > background.getHeight())
    {
        // More pixels than the picture has: nothing to gain from a copy.
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }

    // The copy is rebuilt when the pixel size differs, which covers both a resized window and a
    // move to a display with another scale.
    if (scaledBackground.getWidth() != width || scaledBackground.getHeight() != height)
        scaledBackground = background.rescaled (width, height, juce::Graphics::highResamplingQuality);

    // Only the parts being repainted. A repaint is often a few far-apart pieces (the route's row,
    // a knob or two below): one copy over their bounds would first build a mask of the whole
    // window, so the picture is copied band by band, each only as wide as the clip within it.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality); // a plain copy, never resampled
    const auto clip = g.getClipBounds();
    // A clip from 0 to 100 gives bands at 0, 32, 64 and 96. The last one reaches past the clip,
    // and reducing the clip region trims it.
    for (int top = clip.getY(); top < clip.getBottom(); top += backgroundBandHeight)
    {
        const juce::Rectangle<int> band (clip.getX(), top, clip.getWidth(), backgroundBandHeight);
        if (! g.clipRegionIntersects (band))
            continue;

        // Restores the clip at the end of each turn. Without it the next band would be cut against
        // this one and come out empty.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (band);
        // From logical to picture pixels, rounded outwards so that a fractional scale leaves no
        // seam: at 1.25, rows 33 to 64 become 41.25 to 80 and pixels 41 to 80 are taken. The
        // intersection drops pixels that the rounding puts outside the picture.
        const auto part = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer()
                              .getIntersection (scaledBackground.getBounds());
        // The clipped image refers to the picture's own pixels, so nothing is copied beforehand.
        // The transform moves the part back to its place and divides by the scale, which cancels
        // the context's own scaling and leaves one picture pixel per display pixel.
        if (! part.isEmpty())
            g.drawImageTransformed (scaledBackground.getClippedImage (part),
                                    juce::AffineTransform::translation ((float) part.getX(), (float) part.getY()).scaled (1.0f / scale));
    }
}

void MolvaneTindrelAudioProcessorEditor::resized()
{
    processorRef.sessionModel().setEditorSize (getWidth(), getHeight());
    // The typed-value field has no place in this layout, so it is closed rather than left where
    // its knob used to be.
    closeValueField (false);

    const float W = (float) getWidth(), H = (float) getHeight();
    // Both helpers cut down to whole pixels, so neighbouring edges computed from different
    // fractions can differ by a pixel.
    auto x = [W] (float f) { return (int) (f * W); };
    auto y = [H] (float f) { return (int) (f * H); };

    routeDisplay.setBounds (0, 0, getWidth(), getHeight());
    {
        // The medallion's bezel: centred at 0.117 W, 0.172 H, 0.055 W across its radius.
        const int r = x (0.055f);
        aboutArea.setBounds (x (0.117f) - r, y (0.172f) - r, 2 * r, 2 * r);
    }
    // The floor applies in small windows: 0.021 * 510 = 10.71 is raised to 11, while the reference
    // height gives 14.28.
    setFontIfChanged (seedLabel, molvane::labelFont (juce::jmax (0.021f * H, 11.0f)));
    squirrelToggle.setBounds (x (0.044f), y (0.556f), x (0.022f), y (0.036f));
    placeKnob (paceKnob, { x (0.075f), y (0.527f), x (0.075f), y (0.112f) });
    placeKnob (rabidKnob, { x (0.157f), y (0.527f), x (0.075f), y (0.112f) });
    seedLabel.setBounds (x (0.243f), y (0.537f), x (0.14f), y (0.04f));
    newSeedButton.setBounds (x (0.253f), y (0.585f), x (0.12f), y (0.048f));
    hopSyncToggle.setBounds (x (0.392f), y (0.593f), x (0.056f), y (0.032f));
    tempoToggle.setBounds (x (0.452f), y (0.593f), x (0.068f), y (0.032f));
    limitToggle.setBounds (x (0.524f), y (0.593f), x (0.058f), y (0.032f));
    presetBox.setBounds (x (0.392f), y (0.535f), x (0.142f), y (0.044f));
    {
        // The step buttons sit inside the selector's right end, where its name does not reach.
        const auto box = presetBox.getBounds();
        const int arrow = x (0.014f);
        nextPresetButton.setBounds (box.getRight() - arrow - 2, box.getY() + 2, arrow, box.getHeight() - 4);
        previousPresetButton.setBounds (nextPresetButton.getX() - arrow - 1, box.getY() + 2, arrow, box.getHeight() - 4);
        // At the reference width the box ends at 546 and the arrows start at 530 and 515, so the
        // zone is 546 - 515 + 1 = 32 pixels. setBounds() above ran with the old zone, and setting
        // a property lays nothing out, hence the explicit resized() that follows.
        presetBox.getProperties().set (MolvaneLookAndFeel::stepZone, box.getRight() - previousPresetButton.getX() + 1);
        presetBox.resized(); // the name's room follows the zone
    }
    undoButton.setBounds (x (0.538f), y (0.535f), x (0.021f), y (0.044f));
    redoButton.setBounds (x (0.562f), y (0.535f), x (0.021f), y (0.044f));
    sceneButtons[0].setBounds (x (0.592f), y (0.532f), x (0.025f), y (0.042f));
    sceneButtons[1].setBounds (x (0.619f), y (0.532f), x (0.025f), y (0.042f));
    sceneButtons[2].setBounds (x (0.592f), y (0.586f), x (0.025f), y (0.042f));
    sceneButtons[3].setBounds (x (0.619f), y (0.586f), x (0.025f), y (0.042f));
    placeKnob (morphKnob, { x (0.65f), y (0.527f), x (0.062f), y (0.112f) });
    placeKnob (inKnob, { x (0.722f), y (0.527f), x (0.068f), y (0.112f) });
    placeKnob (mixKnob, { x (0.8f), y (0.527f), x (0.068f), y (0.112f) });
    placeKnob (outKnob, { x (0.878f), y (0.527f), x (0.068f), y (0.112f) });

    // Stage panels: left edges and widths as fractions of the width, matching the artwork.
    static constexpr float panelX[6] { 0.0391f, 0.188f, 0.3467f, 0.502f, 0.6533f, 0.8057f };
    static constexpr float panelW[6] { 0.1333f, 0.1431f, 0.1416f, 0.1357f, 0.1367f, 0.1396f };
    const auto titleFont = molvane::labelFont (0.019f * H);
    const int kh = y (0.096f);

    for (int s = 0; s < 6; ++s)
    {
        const float px = panelX[s], pw = panelW[s];
        stageToggles[(size_t) s].setBounds (x (px + 0.008f), y (0.69f), x (0.016f), y (0.03f));

        auto& title = stageTitles[(size_t) s];
        setFontIfChanged (title, titleFont);
        // The first two stages have a sync switch at the right of their title row, starting 0.05
        // before the panel's edge; their titles stop at 0.052 before it. The other titles run on
        // to 0.008 before the edge.
        title.setBounds (x (px + 0.024f), y (0.688f), x (s < 2 ? pw - 0.076f : pw - 0.032f), y (0.034f));

        // Half of what remains between side margins of 0.017: for the first panel (0.1333 - 0.034)
        // / 2 = 0.04965 of the width. Each knob gives up 0.003 of that as a gap.
        const float half = (pw - 0.034f) * 0.5f;
        for (int j = 0; j < 4; ++j)
        {
            // Row by row: j = 0 and 1 fill the top row, j = 2 the lower left and j = 3, the mix
            // knob, the lower right.
            const int c = j % 2, row = j / 2;
            placeKnob (stageKnobs[(size_t) (s * 4 + j)],
                       { x (px + 0.017f + (float) c * half), y (row == 0 ? 0.728f : 0.828f), x (half - 0.003f), kh });
        }
    }
    grainSyncToggle.setBounds (x (panelX[0] + panelW[0] - 0.05f), y (0.692f), x (0.044f), y (0.027f));
    sweepSyncToggle.setBounds (x (panelX[1] + panelW[1] - 0.05f), y (0.692f), x (0.044f), y (0.027f));
}

juce::Rectangle<int> MolvaneTindrelAudioProcessorEditor::squirrelArea() const
{
    // The lamp, PACE, RABID, the seed and NEW SEED, as the artwork groups them.
    const float W = (float) getWidth(), H = (float) getHeight();
    return juce::Rectangle<float> (0.04f * W, 0.515f * H, 0.345f * W, 0.13f * H).toNearestInt();
}

juce::String MolvaneTindrelAudioProcessorEditor::aboutText() const
{
    // Without a plug-in wrapper there is no format to name; otherwise it follows the version in
    // brackets, such as " (VST3)".
    const auto format = processorRef.wrapperType == juce::AudioProcessor::wrapperType_Undefined
                            ? juce::String()
                            : juce::String (" (") + juce::AudioProcessor::getWrapperTypeDescription (processorRef.wrapperType) + ")";
    return juce::String ("Molvane Tindrel ") + JucePlugin_VersionString + format + "\n\n"
           + "A creative stereo effect: six stages, one Squirrel.\n"
             "VST3 and LV2 plug-ins, a standalone application, and molvane-render for files.\n\n"
             "Copyright 2026-2027 Molvane. Free software under the GNU General Public License, "
             "version 3 or later; built with JUCE.";
}

void MolvaneTindrelAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // Arrives here for clicks that no control has taken, which makes the gaps between the
    // Squirrel's controls part of its menu area.
    if (e.mods.isPopupMenu() && squirrelArea().contains (e.getPosition()))
        showMenu (squirrelMenu(), *this, [this] (int item) { squirrelMenuChosen (item); });
}

// The pointers refer to the editor's own members, so the list must not outlive the editor.
std::vector<MolvaneTindrelAudioProcessorEditor::Knob*> MolvaneTindrelAudioProcessorEditor::allKnobs()
{
    std::vector<Knob*> knobs { &paceKnob, &rabidKnob, &morphKnob, &inKnob, &mixKnob, &outKnob };
    for (auto& k : stageKnobs)
        knobs.push_back (&k);
    return knobs;
}

// The early return also checks what the box itself shows, because its selection or text can change
// while the preset and its edited state stay the same.
void MolvaneTindrelAudioProcessorEditor::updatePresetName()
{
    // The current preset's name, with " *" once the sound was edited or a scene recalled.
    const int current = presetBrowser.currentId();
    const bool modified = processorRef.sessionModel().isModified();
    // Most ticks find both as they were: no texts to build.
    if (current == presetShown.id && modified == presetShown.modified && presetBox.getSelectedId() == current
        && (current != 0 || presetBox.getText() == presetShown.text))
        return;
    // The text starts empty and is filled in below just for a preset without an id, the one case
    // in which the early return compares it.
    presetShown = { current, modified, {} };
    for (int i = 0; i < presetBox.getNumItems(); ++i)
    {
        const int id = presetBox.getItemId (i);
        // Ids from placeholderItem upwards are not presets, so their texts are left alone.
        if (id >= molvane::PresetBrowser::placeholderItem)
            continue;
        // The mark goes on the current preset alone; a preset that carried it earlier gets its
        // plain name back in the same pass.
        const auto name = presetBrowser.nameOf (id) + (id == current && modified ? " *" : "");
        if (presetBox.getItemText (i) != name)
            presetBox.changeItemText (id, name);
    }
    if (current != 0)
    {
        // Silent, here and in setText() below: a notification would run presetChosen() as though
        // the user had picked the preset.
        presetBox.setSelectedId (current, juce::dontSendNotification); // takes a changed text too
    }
    else
    {
        // A user preset whose file is no longer in the list keeps its name on show.
        presetShown.text = presetBrowser.currentUserName() + (modified ? " *" : "");
        // Selecting by id is impossible here, so the name is set as free text and remembered for
        // the next tick's comparison.
        presetBox.setText (presetShown.text, juce::dontSendNotification);
    }
    // The whole name, which a narrow window may cut short.
    presetBox.setTooltip (presetBox.getText() + ": factory and your own presets, with saving and managing your own; "
                          "the arrows or the mouse wheel step through them; a * after the name: edited since it was chosen");
}

void MolvaneTindrelAudioProcessorEditor::updateHistoryButtons()
{
    // A state load on a host's thread empties the history: the timer catches it up too.
    const auto& history = processorRef.editHistory();
    if (undoButton.isEnabled() != history.canUndo())
        undoButton.setEnabled (history.canUndo());
    if (redoButton.isEnabled() != history.canRedo())
        redoButton.setEnabled (history.canRedo());
}

void MolvaneTindrelAudioProcessorEditor::updateSceneMarks()
{
    const int active = processorRef.sessionModel().activeScene();
    for (int k = 0; k < 4; ++k)
    {
        auto& button = sceneButtons[(size_t) k];
        auto& props = button.getProperties();
        const bool stored = processorRef.scenes().isStored (k);
        const float flash = sceneFlash[(size_t) k];
        // A property not set yet reads as false or 0, so an empty, inactive scene needs no first
        // repaint. The flash can be compared exactly, as a float stored as a double comes back
        // unchanged.
        if ((bool) props[molvane::marks::stored] != stored || (bool) props[molvane::marks::active] != (k == active)
            || (float) (double) props[molvane::marks::flash] != flash)
        {
            props.set (molvane::marks::stored, stored);
            props.set (molvane::marks::active, k == active);
            props.set (molvane::marks::flash, flash);
            // Setting a property does not redraw a component, so the button is told to, once per
            // change.
            button.repaint();
        }
    }
}

void MolvaneTindrelAudioProcessorEditor::updateTamingMarks()
{
    // One copy serves the whole pass, so the locks and the pins drawn belong to the same state.
    const auto taming = processorRef.sessionModel().taming();
    for (auto& k : stageKnobs)
    {
        // lockable() is asked first, so the locks are not looked up for a knob that has no stage
        // and main index.
        const bool locked = k.lockable() && taming.isLocked (k.stage, k.main);
        if ((bool) k.slider.getProperties()[molvane::marks::locked] != locked)
        {
            k.slider.getProperties().set (molvane::marks::locked, locked);
            k.slider.repaint();
        }
    }
    // A pinned stage carries its pin in the route, where the pin holds it.
    routeDisplay.setPinMask (taming.pinMask);
}
