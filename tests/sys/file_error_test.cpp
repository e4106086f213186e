// A failure's texts: the system's reason as std::strerror gives it, a
// refusal's "; not touched" in a report only, and a failure as another's
// reason.
#include "sys/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// The list holds 0, a negative number and a large one beside real errno codes, so numbers that are
// not error codes are checked too; the streamed number names the case that fails.
TEST(ErrorText, IsTheTextOfStrerror) {
  for (int error_number : {ENOENT, EACCES, ENOSPC, EIO, 0, -1, 123456}) {
    EXPECT_EQ(error_text(error_number), std::strerror(error_number)) << error_number;
  }
}

TEST(FileErrorText, AReportSaysNotTouchedOfARefusalOnly) {
  const struct {
    FileErrorCode code;
    const char* what;
  } cases[] = {
      {FileErrorCode::kCannotOpen, "cannot open"},
      {FileErrorCode::kDeletedOrReplaced, "deleted or replaced during the run"},
      {FileErrorCode::kNotRegularFile, "not a regular file; not touched"},
      {FileErrorCode::kSameAsConsole,
       "the same file as standard output or standard error; not touched"},
  };
  for (const auto& c : cases) {
    // An empty reason leaves the bare message, and any other reason follows it after ": ", e.g.
    // kCannotOpen with "why" gives "cannot open: why".
    EXPECT_EQ((FileError{"f", c.code, ""}.text()), c.what);
    EXPECT_EQ((FileError{"f", c.code, "why"}.text()), std::string(c.what) + ": why");
  }
  // No table text ends with kNotTouched, yet refusals' reports do, so text() adds it to refusals;
  // exactly six entries are marked as refusals.
  size_t refusals = 0;
  for (const FileErrorMessage& message : kFileErrorMessages) {
    EXPECT_FALSE(message.text.empty());
    EXPECT_FALSE(message.text.ends_with(kNotTouched)) << message.text;
    refusals += message.refusal ? 1 : 0;
  }
  EXPECT_EQ(refusals, 6U);
}

TEST(FileErrorText, AFailureAsAnothersReasonLeavesOutNotTouched) {
  const FileError refused{"current0.ini", FileErrorCode::kNotRegularFile, ""};
  // as_reason_of keeps the file name and puts the refused failure's message, without "; not
  // touched", after the new code's message.
  const FileError bad = refused.as_reason_of(FileErrorCode::kBadStateFile);
  EXPECT_EQ(bad.file, "current0.ini");
  EXPECT_EQ(bad.text(), "bad state file: not a regular file");
  // A reason taken from errno stays in the chain: EIO's text follows "cannot read".
  EXPECT_EQ(file_error("x", FileErrorCode::kCannotRead, EIO)
                .as_reason_of(FileErrorCode::kBadStateFile)
                .text(),
            std::string("bad state file: cannot read: ") + std::strerror(EIO));
}

}  // namespace
