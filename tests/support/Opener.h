// Takes the place of xdg-open for the rest of the process, and notes what it is asked to open.
#pragma once

#include "base/Files.h"
#include "support/Support.h"

#include <QFile>
#include <QFileInfo>

namespace vellmore::test {

class Opener {
public:
    Opener()
    {
        EXPECT_FALSE(writeFileAtomically(m_program, "#!/bin/sh\nprintf %s \"$*\" >\"$0.log\"\n"));
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", QFileInfo(m_program).path().toLocal8Bit() + ':' + qgetenv("PATH"));
    }

    bool hasOpened() const { return QFileInfo(m_log).size() > 0; }

    // Waits for something to be opened, and gives its path or address.
    QString take() const
    {
        EXPECT_TRUE(waitUntil([&] { return hasOpened(); }));
        const QString opened = readFile(m_log).value_or("");
        QFile::remove(m_log);
        return opened;
    }

private:
    QString m_program = scratchFolder() + "/xdg-open";
    QString m_log = m_program + ".log";
};

} // namespace vellmore::test
