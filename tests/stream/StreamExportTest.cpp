// The "Thread.txt" export: lines, thinning, gaps, batching, the staging
// buffer and the interval checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "stream/StreamExport.h"

namespace {

// Each test gets its own directory under the temporary directory, named from the random seed and
// the test name, so no two share a file; TearDown removes it with everything in it.
class StreamExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("quorvis-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / kExportFileName).string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Binary mode keeps each carriage return exactly as written.
    std::string FileText() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(StreamExportTest, EveryReadingWithGapsAsNaNAndCarriageReturns) {
    TStreamExport ex;
    std::string error;
    ASSERT_TRUE(ex.Arm(path_, 1, 0, error)) << error;
    // The arguments are validity, millimetres, range, decimal separator, interval and time in ms.
    // An invalid reading is written as NaN, and every line ends with a carriage return and no
    // newline.
    ex.Count(true, 1.5, 50, '.', 1, 1);
    ex.Count(false, 0, 50, '.', 1, 2);
    ex.Count(true, 2.25, 50, '.', 1, 3);
    ex.Count(false, 0, 50, '.', 1, 4);
    // Nothing reaches the file until a batch is 500 ms old or the export is closed.
    EXPECT_EQ(FileText(), "");  // within 500 ms: still buffered
    ex.FlushAndClose();
    EXPECT_EQ(FileText(), "1.500\rNaN\r2.250\rNaN\r");
}

TEST_F(StreamExportTest, EveryNthReadingWhateverItsKindAndBatchesAfter500Ms) {
    TStreamExport ex;
    std::string error;
    ASSERT_TRUE(ex.Arm(path_, 3, 1000, error));
    uint32_t now = 1000;
    // With interval 3 the 3rd, 6th and 9th readings are due. The 6th is invalid and becomes NaN,
    // and range 5 gives four decimals with ',' as separator.
    for (int i = 1; i <= 9; ++i) ex.Count(i != 6, i, 5, ',', 3, now += 10);
    EXPECT_EQ(FileText(), "");
    ex.Count(true, 10, 5, ',', 3, now += 10);
    ex.Count(true, 11, 5, ',', 3, now += 10);
    // At 1501 the batch begun at 1000 is 501 ms old, so all four lines due so far go out together.
    ex.Count(true, 12, 5, ',', 3, 1000 + 501);  // the 12th line is due and the batch is old
    EXPECT_EQ(FileText(), "3,0000\rNaN\r9,0000\r12,0000\r");
    ex.FlushAndClose();
}

TEST_F(StreamExportTest, IntervalZeroOrNegativeSuspends) {
    TStreamExport ex;
    std::string error;
    ASSERT_TRUE(ex.Arm(path_, 1, 0, error));
    // An interval of 0 or below writes nothing and reports Suspended; a later positive interval
    // writes again.
    EXPECT_EQ(ex.Count(true, 1, 50, '.', 0, 1), TExportState::Suspended);
    EXPECT_EQ(ex.Count(true, 1, 50, '.', -2, 2), TExportState::Suspended);
    EXPECT_EQ(ex.Count(true, 2, 50, '.', 1, 3), TExportState::Writing);
    ex.FlushAndClose();
    EXPECT_EQ(FileText(), "2.000\r");
}

TEST_F(StreamExportTest, ABatchLargerThanTheStagingBufferIsWrittenWhole) {
    TStreamExport ex;
    std::string error;
    ASSERT_TRUE(ex.Arm(path_, 1, 0, error));
    std::string expected;
    // Each line is at most 7 bytes, e.g. "19.999\r".
    for (int i = 0; i < 20000; ++i) {  // about 150 kB within one batch
        ex.Count(true, i * 0.001, 50, '.', 1, 0);
        char line[32];
        std::snprintf(line, sizeof line, "%.3f\r", i * 0.001);
        expected += line;
    }
    ASSERT_GT(expected.size(), 3 * TStreamExport::kStagingSize);
    // Time 501 against the start time 0 makes the batch old. The file must hold every line in
    // order even though the batch was many times the staging size.
    ex.Count(true, 0.5, 50, '.', 1, 501);  // the batch goes out now
    expected += "0.500\r";
    EXPECT_EQ(FileText(), expected);
    ex.FlushAndClose();
    // Closing writes nothing more.
    EXPECT_EQ(FileText(), expected);
}

TEST_F(StreamExportTest, ArmingAgainAfterCloseRecreatesTheFile) {
    TStreamExport ex;
    std::string error;
    ASSERT_TRUE(ex.Arm(path_, 1, 0, error));
    ex.Count(true, 1, 50, '.', 1, 1);
    ex.FlushAndClose();
    // Arming again starts the file afresh, so only the second run's line remains.
    ASSERT_TRUE(ex.Arm(path_, 1, 0, error));
    ex.Count(true, 2, 50, '.', 1, 1);
    ex.FlushAndClose();
    EXPECT_EQ(FileText(), "2.000\r");
}

TEST_F(StreamExportTest, AFileThatCannotBeCreatedIsReported) {
    TStreamExport ex;
    std::string error;
    // The failing path appears in the error, and the export stays closed.
    EXPECT_FALSE(ex.Arm((dir_ / "missing" / kExportFileName).string(), 1, 0, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(ex.IsOpen());
}

TEST(StreamExportInterval, Checks) {
    // Empty text is Missing; zero, negative or non-numeric text is Wrong. ExportIntervalOf gives 0
    // for text that is not a number.
    EXPECT_EQ(CheckExportInterval(""), TExportIntervalCheck::Missing);
    EXPECT_EQ(CheckExportInterval("0"), TExportIntervalCheck::Wrong);
    EXPECT_EQ(CheckExportInterval("abc"), TExportIntervalCheck::Wrong);
    EXPECT_EQ(CheckExportInterval("-5"), TExportIntervalCheck::Wrong);
    EXPECT_EQ(CheckExportInterval("100"), TExportIntervalCheck::Ok);
    EXPECT_EQ(ExportIntervalOf("x"), 0);
    EXPECT_EQ(ExportIntervalOf("25"), 25);
}

}  // namespace
