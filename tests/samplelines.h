#pragma once

#include <QString>

/// The sample city's own line files in the source tree. The tests that need the sample city run on these,
/// whatever map the build was made on: with CITYMAP_MAP the built-in lines, the caption and the sheets
/// are that map's, and `BuiltIn` is false.
namespace SampleLines {

inline QString streetsFile()
{
    return QStringLiteral(CITYMAP_SAMPLE_DATA "/streets.txt");
}
inline QString linksFile()
{
    return QStringLiteral(CITYMAP_SAMPLE_DATA "/links.txt");
}

/// Whether the build was made on the sample city, so that the built-in gazetteer is the sample's.
inline constexpr bool BuiltIn = CITYMAP_BUILT_ON_SAMPLE;

} // namespace SampleLines

/// Skips the test where the build was made on a map of its own: what it checks is the sample city built
/// in.
#define SKIP_UNLESS_BUILT_ON_SAMPLE()                                                                        \
    do {                                                                                                     \
        if (!SampleLines::BuiltIn)                                                                           \
            QSKIP("the build is made on a map folder (CITYMAP_MAP): the built-in map is not the sample "     \
                  "city");                                                                                   \
    } while (false)
