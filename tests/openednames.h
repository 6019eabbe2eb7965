#pragma once

#include <QString>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

/// The names that inotify reports opened in the watched folder, read without waiting (the descriptor
/// is made with IN_NONBLOCK).
inline QStringList openedNames(int inotifyFd)
{
    QStringList names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(inotifyFd, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            if ((event->mask & IN_OPEN) && event->len > 0)
                names << QString::fromLatin1(event->name);
            p += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}
