#pragma once

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stratavue::test {

// Files made for a test in a folder of its own.
struct Files {
    QTemporaryDir folder;

    QString path(const QString& name) const { return folder.filePath(name); }

    // A small real print: enough moves for a document to open.
    QString make(const QString& name, const QByteArray& contents = "G1 X0 Y0 Z0.2\nG1 X10 Y0 E1\nG1 X10 Y10 E2\n") const
    {
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write(contents);
        return file;
    }

    QString makeModifiedAt(const QString& name, const QDateTime& modified) const
    {
        const QString file = make(name);
        QFile touched(file);
        EXPECT_TRUE(touched.open(QIODevice::ReadWrite));
        EXPECT_TRUE(touched.setFileTime(modified, QFileDevice::FileModificationTime));
        return file;
    }
};

} // namespace stratavue::test
