// Writing the drawings: a PNG file replaced only when its bytes change, so a rerun of a drawing
// program leaves its files (and their dates) untouched.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace artwork
{
// False when the image cannot be encoded or the file not written.
inline bool writePngIfChanged (const juce::Image& image, const juce::File& out)
{
    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        return false;
    if (out.existsAsFile() && out.getSize() == (juce::int64) png.getDataSize())
    {
        juce::MemoryBlock old;
        if (out.loadFileAsData (old) && old == png.getMemoryBlock())
            return true;
    }
    return out.getParentDirectory().createDirectory() && out.replaceWithData (png.getData(), png.getDataSize());
}
} // namespace artwork
