// The start-up offer to put back interrupted checks, with the questions answered by the test.
#include "pages/recovery_offer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>

#include <filesystem>

#include "drives/own_target.h"
#include "engine/journal.h"
#include "engine/udisk_check.h"
#include "sim/sim_store.h"
#include "support/check_runner.h"

namespace kov {
namespace {

namespace fs = std::filesystem;

// Each test gets its own journal directory through kStateDirEnv. The recovery questions are
// answered through two callbacks that log what was asked and told.
class RecoveryOffer : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name in the path keep concurrent runs and separate tests off
        // each other's files.
        m_dir = fs::temp_directory_path() /
                ("kov-offer-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier aborted run left under the same name.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ::setenv(kStateDirEnv, (m_dir / "journals").c_str(), 1);
        // Every question is answered with m_answer, which a test sets to false before offering to
        // decline.
        m_dialogs.ask = [this](const std::string& text) {
            m_asked.push_back(text);
            return m_answer;
        };
        // error marks a message shown as an error, and m_errors counts only those.
        m_dialogs.tell = [this](const std::string& text, bool error) {
            m_told.push_back(text);
            m_errors += error ? 1 : 0;
        };
    }
    void TearDown() override {
        ::unsetenv(kStateDirEnv);
        fs::remove_all(m_dir);
    }

    // extra goes before file=, so options such as vanish join the same settings. The image path
    // never changes, so every call names the same drive.
    std::string Drive(const std::string& extra = "") {
        return std::string(kSimPrefix) + "reported=64M" + extra +
               ",file=" + (m_dir / "d.img").string();
    }
    // Opens the image anew and hashes its whole physical content, for before and after
    // comparisons.
    std::uint64_t Digest() {
        return SimStore::Open(*SimModel::Parse(Drive().substr(4), nullptr), nullptr)
            ->PhysicalDigest();
    }
    // A check whose drive was pulled out during its verify pass.
    std::uint64_t Interrupt() {
        auto store = SimStore::Open(*SimModel::Parse(Drive().substr(4), nullptr), nullptr);
        store->FillPhysical(8);
        // This digest is the content the recovery must bring back.
        const std::uint64_t before = store->PhysicalDigest();
        // vanish makes the drive disappear partway through the check. The check then ends with
        // blocks it could not put back.
        auto info = DescribeOwnTarget(Drive(",vanish=150"), nullptr);
        info->letter = 'E';
        CUDiskCheck check;
        test::RunToEnd(check, *info);
        // Unrestored blocks are what leave a journal for the offer to find.
        EXPECT_GT(check.m_unrestored, 0u);
        return before;
    }
    std::size_t Journals() { return ListJournals((m_dir / "journals").string()).size(); }

    fs::path m_dir;
    RecoveryDialogs m_dialogs;
    bool m_answer = true;
    std::vector<std::string> m_asked, m_told;
    int m_errors = 0;
};

TEST_F(RecoveryOffer, AsksThenPutsTheVolumeBack) {
    const std::uint64_t before = Interrupt();
    ASSERT_EQ(Journals(), 1u);
    const auto journal = LoadJournal(ListJournals((m_dir / "journals").string())[0], nullptr);
    ASSERT_TRUE(journal);
    // The question names the device and the local time the check began, minutes shown.
    const std::string when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(journal->createdAt))
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                 .toStdString();
    // The drive is back under another name: found among the attached devices by its content.
    RecoveryOfferResult r = OfferRecovery({Drive()}, m_dialogs);
    EXPECT_EQ(r.recovered, 1);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_THAT(m_asked[0], ::testing::HasSubstr("是否现在恢复"));
    EXPECT_THAT(m_asked[0], ::testing::HasSubstr("（" + Drive() + "，" + when + "）"));
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0], "U盘数据已全部恢复（" + Drive() + "）。");
    EXPECT_EQ(m_errors, 0);
    // Recovery restores exactly the bytes from before the check, and a finished recovery deletes
    // its journal.
    EXPECT_EQ(Digest(), before);
    EXPECT_EQ(Journals(), 0u);
}

TEST_F(RecoveryOffer, DeclinedKeepsTheJournalAndWritesNothing) {
    Interrupt();
    // The content as the interrupted check left it; declining must not touch it.
    const std::uint64_t damaged = Digest();
    m_answer = false;
    RecoveryOfferResult r = OfferRecovery({Drive()}, m_dialogs);
    EXPECT_EQ(r.declined, 1);
    EXPECT_EQ(Digest(), damaged);
    EXPECT_EQ(Journals(), 1u);
}

TEST_F(RecoveryOffer, AbsentVolumeIsMentionedAndDamagedJournalRefused) {
    Interrupt();
    fs::rename(m_dir / "d.img", m_dir / "in-a-drawer.img");  // the drive is not plugged in
    // With no devices attached, the journal's drive counts as absent. Nothing is asked, and one
    // message asks for the drive.
    RecoveryOfferResult absent = OfferRecovery({}, m_dialogs);
    EXPECT_EQ(absent.absent, 1);
    EXPECT_TRUE(m_asked.empty());
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_THAT(m_told[0], ::testing::HasSubstr("请插入该U盘"));

    fs::rename(m_dir / "in-a-drawer.img", m_dir / "d.img");
    const std::string journal = ListJournals((m_dir / "journals").string())[0];
    // Cutting one byte off the journal is enough for it to be refused as damaged. This is reported
    // once as an error, and nothing is written to the drive.
    fs::resize_file(journal, fs::file_size(journal) - 1);
    const std::uint64_t damaged = Digest();
    RecoveryOfferResult r = OfferRecovery({Drive()}, m_dialogs);
    EXPECT_EQ(r.damaged, 1);
    EXPECT_EQ(r.recovered, 0);
    EXPECT_EQ(m_errors, 1);
    EXPECT_EQ(Digest(), damaged);
}

}  // namespace
}  // namespace kov
