// The Squirrel's silhouette, shared by the editor's background and the application's icon.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

namespace artwork
{
// A sitting squirrel facing right, its tail curled up behind it, in a 100 x 100
// box. Kept as separate parts: each is filled on its own, so overlaps add up
// instead of cancelling out under the winding rule.
inline std::vector<juce::Path> squirrelParts()
{
    std::vector<juce::Path> parts;

    auto ellipse = [&parts] (float cx, float cy, float w, float h, float rot)
    {
        juce::Path e;
        e.addEllipse (-w * 0.5f, -h * 0.5f, w, h);
        e.applyTransform (juce::AffineTransform::rotation (rot).translated (cx, cy));
        parts.push_back (e);
    };

    ellipse (57.0f, 66.0f, 30.0f, 42.0f, 0.32f);  // body
    ellipse (51.0f, 80.0f, 30.0f, 24.0f, 0.0f);   // haunch
    ellipse (72.0f, 38.0f, 23.0f, 20.0f, 0.15f);  // head
    ellipse (81.5f, 42.5f, 11.0f, 9.0f, 0.3f);    // muzzle
    ellipse (74.0f, 60.0f, 8.0f, 13.0f, -0.35f);  // forepaws
    ellipse (62.0f, 92.0f, 24.0f, 6.5f, 0.0f);    // foot

    juce::Path ear;
    ear.startNewSubPath (63.5f, 32.0f);
    ear.quadraticTo (62.0f, 23.0f, 65.0f, 18.5f);
    ear.quadraticTo (70.5f, 23.0f, 72.0f, 30.0f);
    ear.closeSubPath();
    parts.push_back (ear);

    // Tail: a tapered ribbon along two cubic segments, widest near the middle.
    const juce::Point<float> seg[2][4] = {
        { { 44.0f, 88.0f }, { 18.0f, 92.0f }, { 6.0f, 64.0f }, { 20.0f, 42.0f } },
        { { 20.0f, 42.0f }, { 33.0f, 22.0f }, { 30.0f, 4.0f }, { 13.0f, 9.0f } },
    };
    auto centreline = [&seg] (float t)
    {
        const int s = t < 0.5f ? 0 : 1;
        const float u = t < 0.5f ? t * 2.0f : (t - 0.5f) * 2.0f;
        const auto* q = seg[s];
        const float a = (1 - u) * (1 - u) * (1 - u), b = 3 * u * (1 - u) * (1 - u), c = 3 * u * u * (1 - u), d = u * u * u;
        return juce::Point<float> (a * q[0].x + b * q[1].x + c * q[2].x + d * q[3].x,
                                   a * q[0].y + b * q[1].y + c * q[2].y + d * q[3].y);
    };
    auto width = [] (float t)
    {
        if (t < 0.4f) return juce::jmap (t, 0.0f, 0.4f, 8.0f, 27.0f);
        if (t < 0.8f) return juce::jmap (t, 0.4f, 0.8f, 27.0f, 20.0f);
        return juce::jmap (t, 0.8f, 1.0f, 20.0f, 5.0f);
    };
    constexpr int n = 96;
    std::vector<juce::Point<float>> left, right;
    for (int i = 0; i <= n; ++i)
    {
        const float t = (float) i / (float) n;
        const auto dir = centreline (juce::jmin (1.0f, t + 0.004f)) - centreline (juce::jmax (0.0f, t - 0.004f));
        const float len = juce::jmax (1.0e-4f, dir.getDistanceFromOrigin());
        const juce::Point<float> normal (-dir.y / len, dir.x / len);
        const auto c = centreline (t);
        const float hw = width (t) * 0.5f;
        left.push_back (c + normal * hw);
        right.push_back (c - normal * hw);
    }
    juce::Path tail;
    tail.startNewSubPath (left.front());
    for (size_t i = 1; i < left.size(); ++i)
        tail.lineTo (left[i]);
    // Rounded tip.
    tail.quadraticTo (centreline (1.0f) + (centreline (1.0f) - centreline (0.97f)) * 1.2f, right.back());
    for (size_t i = right.size(); i-- > 0;)
        tail.lineTo (right[i]);
    tail.closeSubPath();
    parts.push_back (tail);
    return parts;
}

// The silhouette as an alpha mask at the size it will be drawn.
inline juce::Image squirrelMask (float size)
{
    const int s = (int) std::ceil (size);
    juce::Image mask (juce::Image::SingleChannel, s, s, true);
    juce::Graphics mg (mask);
    mg.setColour (juce::Colours::white);
    for (const auto& part : squirrelParts())
        mg.fillPath (part, juce::AffineTransform::scale (size / 100.0f));
    return mask;
}
} // namespace artwork
