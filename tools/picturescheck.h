#pragma once

#include <QString>

class GazetteerCheck;

/// Checks a Pictures folder against a loaded gazetteer: every sheet that a link names exists, decodes
/// with the program's own decoder, and is large enough for every cell linked to it. Adds the summary
/// line "sheets: N ok" and one violation per problem to `check`.
void checkPictures(GazetteerCheck &check, const QString &picturesDir);
