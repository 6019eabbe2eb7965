#pragma once

#include "citymaperror.h"

/// A line of a gazetteer that could not be loaded: the conversion's own message, and the
/// 1-based number of the line among the lines being loaded.
class LoadError : public CitymapError
{
public:
    LoadError(const QString &message, int line) : CitymapError(message), m_line(line) {}

    int line() const noexcept { return m_line; }

private:
    int m_line;
};
