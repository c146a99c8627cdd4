// The window's continuous log: lines appended in the text form, and a full disk reported once,
// after which the log stays closed.
#include "logger/ContinuousLog.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

TEST(ContinuousLog, AppendsEachBatchAndReportsAFullDisk) {
    TempDir dir;
    WriteWholeFile(dir.File("run.log"), "earlier\n");
    ContinuousLog log;
    QString error;
    ASSERT_TRUE(log.Open(QString::fromStdString(dir.File("run.log")), error));
    LineBatch batch;
    batch.Add(1000, 4, "RX Data", "bad\tframe");
    ASSERT_TRUE(log.Write(batch, error));
    EXPECT_EQ(ReadWholeFile(dir.File("run.log")),
              "earlier\n1970-01-01T00:00:01.000Z\t4\tRX Data\tbad\\tframe\n");

    ContinuousLog full;
    ASSERT_TRUE(full.Open("/dev/full", error));
    EXPECT_FALSE(full.Write(batch, error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(full.Write(batch, error)) << "closed: nothing more is tried";

    ContinuousLog nowhere;
    EXPECT_FALSE(nowhere.Open(QString::fromStdString(dir.File("no/such/folder/run.log")), error));
    EXPECT_EQ(error, "No such file or directory");
}
