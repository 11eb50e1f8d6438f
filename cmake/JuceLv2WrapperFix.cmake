# JUCE 7.0.5's LV2 wrapper publishes every parameter as an LV2 property (patch:writable) whose
# value on the wire is the plain value (a choice's index, a switch's 0 or 1), and it has three
# faults that hosts show:
# - a choice's menu entries (lv2:scalePoint) carry normalised values, so a host that picks "1/4"
#   of a choice with range 0 to 7 sends 0.857 and gets "1/32";
# - every property is typed atom:Float, so hosts that read the type (Ardour does, and reads
#   nothing else of a property's kind) show switches and choices as plain sliders;
# - the plug-in reports a value only when it changes while processing: after a state restore, or
#   when a host asks (patch:Get), the host is told nothing and keeps showing what it had.
# The plug-in's LV2 wrapper is compiled from a copy of that one JUCE file, made here from the
# installed JUCE with those places changed: menu values plain, switches typed atom:Bool and
# whole-valued parameters (the choices, a seed) atom:Int, on the wire too, and every value
# reported at the next run after a restore or on patch:Get; and the parameters listed in the
# host's order whatever their groups. Reporting only sets flags that the run reads, as JUCE's
# own change reports do: nothing allocates or locks on the audio thread. A JUCE whose wrapper no longer
# writes normalised menu values is used as it is.
# Usage: molvane_fix_lv2_wrapper(<lv2 target>)

# _molvane_lv2_edit(<text var> <found var> <anchor> <replacement>): replaces the one occurrence of
# anchor; found is false when the anchor is not there exactly once.
function(_molvane_lv2_edit text_var found_var anchor replacement)
    string(FIND "${${text_var}}" "${anchor}" first)
    string(FIND "${${text_var}}" "${anchor}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        set(${found_var} FALSE PARENT_SCOPE)
        return()
    endif()
    string(REPLACE "${anchor}" "${replacement}" edited "${${text_var}}")
    set(${text_var} "${edited}" PARENT_SCOPE)
    set(${found_var} TRUE PARENT_SCOPE)
endfunction()

function(molvane_fix_lv2_wrapper target)
    set(wrapper "juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
    set(client "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    set(original "${JUCE_MODULES_DIR}/${client}")
    set(fixed "${CMAKE_BINARY_DIR}/juce-fixed-sources/${client}")

    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "JUCE source not found: ${original}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

    file(READ "${original}" text)
    # The file has Windows line ends; the anchors below are matched on plain ones.
    string(REPLACE "\r" "" text "${text}")

    _molvane_lv2_edit(text found
        [=["\t\trdf:value " << value << " ;\n"]=]
        [=["\t\trdf:value " << getPlainValue (param, value) << " ;\n"]=])
    if(NOT found)
        message(STATUS "JUCE's LV2 wrapper writes no normalised menu values: built as it is")
        return()
    endif()

    set(edits
        range
        helpers
        announce
        patch_get_call
        patch_get_answer
        patch_get_urids
        value_written
        program_restored
        state_restored
        group_order
        group_order_call)

    set(range_anchor [=[os << "\trdfs:range atom:Float ;\n";]=])
    set(range_replacement [=[os << "\trdfs:range " << getRangeType (param) << " ;\n";]=])

    set(helpers_anchor [=[class ParameterStorage : private AudioProcessorListener
{]=])
    set(helpers_replacement [=[/*  What a host reads and writes for a parameter: its plain value (a choice's index, a switch's
    0 or 1), of the type its property's range names. A switch is a Bool, so that hosts show a
    toggle; a choice or whole number an Int, so that they step through whole values.
*/
enum class ValueKind { boolean, whole, real };

static ValueKind getValueKind (const AudioProcessorParameter& param)
{
    if (param.isBoolean())
        return ValueKind::boolean;

    if (const auto* ranged = dynamic_cast<const RangedAudioParameter*> (&param))
    {
        const auto& range = ranged->getNormalisableRange();

        if (range.interval == 1.0f && range.start == std::floor (range.start))
            return ValueKind::whole;
    }

    return ValueKind::real;
}

static const char* getRangeType (const AudioProcessorParameter& param)
{
    switch (getValueKind (param))
    {
        case ValueKind::boolean: return "atom:Bool";
        case ValueKind::whole:   return "atom:Int";
        case ValueKind::real:    break;
    }

    return "atom:Float";
}

static float getPlainValue (const AudioProcessorParameter& param, float normalised)
{
    if (const auto* ranged = dynamic_cast<const RangedAudioParameter*> (&param))
        return ranged->convertFrom0to1 (normalised);

    return normalised;
}

static void forgeValue (LV2_Atom_Forge* forge, const AudioProcessorParameter& param)
{
    const auto plain = getPlainValue (param, param.getValue());

    switch (getValueKind (param))
    {
        case ValueKind::boolean: lv2_atom_forge_bool  (forge, plain >= 0.5f);                      return;
        case ValueKind::whole:   lv2_atom_forge_int   (forge, (int32_t) std::lround (plain));      return;
        case ValueKind::real:    lv2_atom_forge_float (forge, plain);                              return;
    }
}

class ParameterStorage : private AudioProcessorListener
{]=])

    set(announce_anchor [=[    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };]=])
    set(announce_replacement [=[    /*  Reports every parameter's value, or this one's, to the host at the next run. Only flags
        are set, as the change reports set them: safe from any thread, the audio thread too.
    */
    void announceAll() noexcept
    {
        for (size_t index = 0; index < indexToUridMap.size(); ++index)
            stateCache.setBits (index, newClientValue);
    }

    void announce (LV2_URID urid) noexcept
    {
        const auto it = uridToIndexMap.find (urid);

        if (it != uridToIndexMap.end())
            stateCache.setBits (it->second, newClientValue);
    }

    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };]=])

    set(patch_get_call_anchor [=[            patchSetHelper.processPatchSet (event, Callback { *this });
]=])
    set(patch_get_call_replacement [=[            patchSetHelper.processPatchSet (event, Callback { *this });
            answerPatchGet (event);
]=])

    set(patch_get_answer_anchor [=[private:
    void audioProcessorParameterChanged (AudioProcessor*, int, float) override {}]=])
    set(patch_get_answer_replacement [=[private:
    // A host asks with patch:Get for one property's value, or with no property for all of them.
    void answerPatchGet (const LV2_Atom_Event* event) noexcept
    {
        if (event->body.type != patchSetHelper.mLV2_ATOM__Object && event->body.type != mLV2_ATOM__Blank)
            return;

        if (event->body.size < sizeof (LV2_Atom_Object_Body))
            return;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != mLV2_PATCH__Get)
            return;

        const LV2_Atom* subject  = nullptr;
        const LV2_Atom* property = nullptr;

        LV2_Atom_Object_Query query[] { { patchSetHelper.mLV2_PATCH__subject,  &subject },
                                        { patchSetHelper.mLV2_PATCH__property, &property },
                                        LV2_ATOM_OBJECT_QUERY_END };

        lv2_atom_object_query (object, query);

        if (! patchSetHelper.isPlugin (subject))
            return;

        if (property == nullptr)
            parameters.announceAll();
        else if (property->type == patchSetHelper.mLV2_ATOM__URID && property->size >= sizeof (LV2_URID))
            parameters.announce (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
    }

    void audioProcessorParameterChanged (AudioProcessor*, int, float) override {}]=])

    set(patch_get_urids_anchor [=[    X (LV2_STATE__StateChanged)
   #undef X]=])
    set(patch_get_urids_replacement [=[    X (LV2_STATE__StateChanged)
    X (LV2_ATOM__Blank)
    X (LV2_PATCH__Get)
   #undef X]=])

    set(value_written_anchor [=[                lv2_atom_forge_float (forge, [&]
                {
                    if (auto* rangedParam = dynamic_cast<const RangedAudioParameter*> (&param))
                        return rangedParam->convertFrom0to1 (rangedParam->getValue());

                    return param.getValue();
                }());]=])
    set(value_written_replacement [=[                forgeValue (forge, param);]=])

    set(program_restored_anchor [=[            processor->setCurrentProgram (programIndex);
            return LV2_STATE_SUCCESS;]=])
    set(program_restored_replacement [=[            processor->setCurrentProgram (programIndex);
            parameters.announceAll();
            return LV2_STATE_SUCCESS;]=])

    set(state_restored_anchor [=[        processor->setStateInformation (block.getData(), (int) block.getSize());
]=])
    set(state_restored_replacement [=[        processor->setStateInformation (block.getData(), (int) block.getSize());
        parameters.announceAll();
]=])

    # With parameter groups, the description lists the groups in the order of their addresses in
    # memory, so the parameters' order in it changes from build to build. They are listed in the
    # host's order instead: groups depth first, as the plug-in declares them.
    set(group_order_anchor [=[    template <typename Fn>
    static void visitAllParameters (const GroupSymbolMap& groups, Fn&& fn)
    {
        for (const auto& group : groups)
            for (const auto* node : *group.first)
                if (auto* param = node->getParameter())
                    fn (group.second, *param);
    }]=])
    set(group_order_replacement [=[    template <typename Fn>
    static void visitAllParameters (const std::vector<const AudioProcessorParameterGroup*>& order,
                                    const GroupSymbolMap& groups, Fn&& fn)
    {
        for (const auto* group : order)
            for (const auto* node : *group)
                if (auto* param = node->getParameter())
                    fn (groups.at (group), *param);
    }]=])
    set(group_order_call_anchor [=[visitAllParameters (groupsAndSymbols, parameterVisitor);]=])
    set(group_order_call_replacement [=[visitAllParameters (allGroups, groupsAndSymbols, parameterVisitor);]=])

    foreach(edit IN LISTS edits)
        _molvane_lv2_edit(text found "${${edit}_anchor}" "${${edit}_replacement}")
        if(NOT found)
            message(FATAL_ERROR "JUCE's LV2 wrapper (${original}) writes normalised menu values but differs "
                "from 7.0.5 where the '${edit}' change goes: cmake/JuceLv2WrapperFix.cmake needs updating")
        endif()
    endforeach()

    file(WRITE "${fixed}.new" "${text}")
    configure_file("${fixed}.new" "${fixed}" COPYONLY)
    file(REMOVE "${fixed}.new")

    # The wrapper's one source includes the client file by a relative path, so the copy takes the
    # wrapper's place in this target instead of shadowing it on the include path.
    set_source_files_properties("${JUCE_MODULES_DIR}/${wrapper}" PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE "${fixed}")
    message(STATUS "LV2 wrapper built from a copy of JUCE's with plain menu values, typed switches and "
        "choices, and values reported after a restore and on request")
endfunction()
