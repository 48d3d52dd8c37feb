#pragma once

#include <string>

namespace kestrune {

// The tags a written file carries, as UTF-8; an empty one is left out. The writers put them
// where each format keeps them: ©nam/©ART/©alb in an MPEG-4 file, TITLE/ARTIST/ALBUM Vorbis
// comments in an Ogg file, TIT2/TPE1/TALB in an MP3's ID3v2 tag. A WAV file carries none.
struct AudioTags {
    std::string title;
    std::string artist;
    std::string album;
};

}  // namespace kestrune
