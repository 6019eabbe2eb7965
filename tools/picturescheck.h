#pragma once

#include <QString>

class GazetteerCheck;

/// Checks a Pictures folder against a checked gazetteer: every sheet that a link names exists, decodes
/// with the program's own decoder, and is large enough for every cell linked to it. Adds the summary line
/// "sheets: N ok", one violation per problem, and for each sheet that the viewer has to decode in
/// one pass for want of restart markers, the jpegtran command that adds them with the speed-up measured on
/// that sheet.
void checkPictures(GazetteerCheck &check, const QString &picturesDir);
