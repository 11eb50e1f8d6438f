#pragma once

// The host's tempo and position for one block: 120 BPM and no position without a host.
struct HostPosition
{
    double bpm = 120.0;
    double ppq = -1.0; // beats since the start of the song; negative when the host gives none
    bool playing = false;
};
