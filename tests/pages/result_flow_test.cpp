// The result pages inside the real program: the main window with its five pages, simulated
// drives plugged in, real clicks from the ready page through the risk notice and the check to
// each result page and back, a retest that checks the same drive again without the notice,
// and sharing. Screenshots of every result page at the end of its animation go to
// screenshots/results/<plain|skinned>/ in the build tree.
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "base/capacity_text.h"
#include "pages/failed_page.h"
#include "pages/normal_result_page.h"
#include "pages/share.h"
#include "pages/shrunk_result_page.h"
#include "resources/strings.h"
#include "support/decimal_comma_locale.h"
#include "support/main_dlg_fixture.h"
#include "winapi/shell_open.h"

namespace kov {
namespace {

using test::ClickControl;
using test::ModalSeen;
using test::PumpUntil;

// Counts how often a widget is shown; a fast run passes the checking page within one turn of
// the loop, so the test counts its showings instead of looking for it.
struct ShowCounter : QObject {
    int shown = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show)
            ++shown;
        return false;
    }
};

class ResultFlow : public test::MainWindowTest {
protected:
    void SetUp() override {
        test::MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        WidgetFromHandle(Page(PAGE_CHECKING))->installEventFilter(&m_checkingShown);
        m_previousOpener = SetUrlOpener([this](const std::string& address) {
            m_opened.push_back(QUrl(QString::fromStdString(address)));
            return true;
        });
    }
    void TearDown() override {
        SetUrlOpener(m_previousOpener);
        test::MainWindowTest::TearDown();
    }

    std::string ResultShot(const std::string& name) const {
        test::PumpPending();
        const QString folder = QStringLiteral(KOV_SCREENSHOT_DIR) +
                               (Skinned() ? QStringLiteral("/skinned") : QStringLiteral("/plain"));
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + QString::fromStdString(name) + ".png";
        QWidget* main = WidgetFromHandle(Main());
        return main && main->grab().save(path) ? path.toStdString() : std::string();
    }

    // From the ready page with the drive picked: start, accept the notice, and through the
    // checking page to the result page.
    void CheckFromReady(int resultPage) {
        const int checkingBefore = m_checkingShown.shown;
        StartAndAccept();
        ASSERT_TRUE(WaitForPage(resultPage)) << "no result page; on page " << CurrentPage();
        EXPECT_EQ(m_checkingShown.shown, checkingBefore + 1) << "not through the checking page";
    }
    // Retest from a result page: the checking page, then the result again, no notice.
    void Retest(int resultPage) {
        const std::size_t modalsBefore = m_modals.Seen().size();
        const int checkingBefore = m_checkingShown.shown;
        ASSERT_TRUE(ClickControl(Page(resultPage), IDC_RETEST));
        ASSERT_TRUE(PumpUntil([&] { return m_checkingShown.shown > checkingBefore; }))
            << "the retest did not start a check";
        ASSERT_TRUE(WaitForPage(resultPage)) << "no result page; on page " << CurrentPage();
        EXPECT_EQ(m_modals.Seen().size(), modalsBefore) << "a retest asks nothing";
    }
    void Back(int resultPage) {
        ASSERT_TRUE(ClickControl(Page(resultPage), IDC_BACK));
        ASSERT_TRUE(WaitForPage(PAGE_READY));
    }
    bool WaitForNormalAnimation() {
        CXUDiskFullWnd& a = m_main->NormalPage()->Animation();
        return PumpUntil([&] { return a.AnimationState() == CXUDiskFullWnd::kDone; });
    }
    bool WaitForShrunkGraphic() {
        CXUIDiskShrinkWnd& g = m_main->ShrunkPage()->Graphic();
        return PumpUntil([&] { return g.CurrentCapacity() == g.ShownCapacity(); });
    }
    std::string Shown(int page, int id) const { return test::ShownText(Page(page), id); }

    ShowCounter m_checkingShown;
    UrlOpener m_previousOpener;
    std::vector<QUrl> m_opened;
};

// A sound drive: the normal page with both capacities, the tick at the end, back, and a
// retest that ends on the normal page again; the drive's content is the same afterwards.
TEST_P(ResultFlow, SoundDriveEndsNormalAndChecksAgain) {
    const std::string drive = SimDrive("sound", "reported=7811891200,product=Sound Flash");
    const std::uint64_t before = FillDrive(drive);
    ASSERT_NE(before, 0u);
    PlugIn({drive});
    const char letter = LetterOf(drive);
    ASSERT_NE(letter, 0);

    CheckFromReady(PAGE_NORMAL);
    CCheckedFullDiskDlg& page = *m_main->NormalPage();
    EXPECT_EQ(page.Letter(), letter);
    EXPECT_EQ(page.Nominal(), 7811891200u);
    EXPECT_EQ(page.Measured(), Checking().Worker().m_realBytes);
    // An honest drive measures what the sample spacing reaches, up to the nominal size.
    EXPECT_LE(page.Measured(), page.Nominal());
    EXPECT_GT(page.Measured(), page.Nominal() / 100 * 99);
    EXPECT_EQ(Shown(PAGE_NORMAL, IDC_TITLE),
              "您的U盘容量约为" + FormatCapacity(static_cast<std::int64_t>(page.Measured())));
    EXPECT_EQ(Shown(PAGE_NORMAL, IDC_NORMAL_COMPARE),
              "与系统识别容量7.27 GB对比，U盘容量应该正常。鉴定结果仅供参考。");
    ASSERT_TRUE(WaitForNormalAnimation());
    EXPECT_FALSE(ResultShot("normal-sound").empty());

    Retest(PAGE_NORMAL);
    EXPECT_EQ(m_main->NormalPage()->Letter(), letter);
    EXPECT_EQ(page.Animation().AnimationState(), CXUDiskFullWnd::kFilling);  // plays again
    Back(PAGE_NORMAL);
    EXPECT_EQ(DigestOf(drive), before) << "the drive's content changed";
    EXPECT_EQ(JournalsLeft(), 0u);
    EXPECT_EQ(m_modals.Seen().size(), 1u) << "one risk notice for two checks";
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

// Three counterfeit kinds: writes beyond the real cells lost (limbo), addresses that wrap
// around every 2 GiB, and the real cells at the top with nothing usable from the start. Each
// ends on the shrunk page with the measured capacity, the graphic filled to its share, and
// shares its text; the wrap-around drive is retested.
TEST_P(ResultFlow, CounterfeitDrivesEndShrunkWithTheirCapacities) {
    struct Case {
        const char* name;
        const char* settings;
    } cases[] = {
        {"limbo", "reported=8G,real=2G,product=Limbo 8G"},
        {"wrap-around", "reported=8G,real=2G,module=2G,product=Counterfeit 8G"},
        {"real-at-top", "reported=8G,real=2G,real_at=end,product=Top 8G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string drive = SimDrive(c.name, c.settings);
        const std::uint64_t before = FillDrive(drive);
        ASSERT_NE(before, 0u);
        PlugIn({drive});
        const char letter = LetterOf(drive);
        ASSERT_NE(letter, 0);

        CheckFromReady(PAGE_SHRUNK);
        CCheckedShrinkUDiskDlg& page = *m_main->ShrunkPage();
        const std::uint64_t measured = Checking().Worker().m_realBytes;
        const std::uint64_t nominal = 8 * kGiB;
        EXPECT_EQ(page.Letter(), letter);
        EXPECT_EQ(page.Measured(), measured);
        EXPECT_EQ(page.Nominal(), nominal);
        if (std::string(c.name) == "real-at-top")
            EXPECT_EQ(measured, 0u) << "nothing usable from the start, and no figure made up";
        else
            EXPECT_GT(measured, 0u);
        EXPECT_LE(measured, 2 * kGiB);
        const std::string real = FormatCapacity(static_cast<std::int64_t>(measured));
        const std::string missing = FormatCapacity(static_cast<std::int64_t>(nominal - measured));
        EXPECT_EQ(Shown(PAGE_SHRUNK, IDC_TITLE), "您的U盘真实容量为" + real);
        EXPECT_EQ(Shown(PAGE_SHRUNK, IDC_SHRUNK_COMPARE),
                  "经过与系统标示容量8.00 GB对比，鉴定为缩水U盘！");
        EXPECT_EQ(Shown(PAGE_SHRUNK, IDC_LEGEND_REAL), "真实容量：" + real);
        EXPECT_EQ(Shown(PAGE_SHRUNK, IDC_LEGEND_SHRUNK), "缩水容量：" + missing);
        EXPECT_TRUE(Shown(PAGE_SHRUNK, IDC_ADVICE).ends_with("不要存储超过" + real + "的数据!"));
        ASSERT_TRUE(WaitForShrunkGraphic());
        // In proportion, never less than the 2 % sliver.
        EXPECT_EQ(page.Graphic().FillColumns(),
                  std::max(static_cast<int>(152 * measured / nominal), 152 / 50));
        EXPECT_FALSE(ResultShot(std::string("shrunk-") + c.name).empty());

        // Sharing from the link opens the shrunk text's address once.
        m_opened.clear();
        ASSERT_TRUE(ClickControl(Page(PAGE_SHRUNK), IDC_SHARE_LINK));
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(QUrlQuery(m_opened[0])
                      .queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded)
                      .toStdString(),
                  ShrunkShareText(measured, nominal));

        if (std::string(c.name) == "wrap-around") {
            Retest(PAGE_SHRUNK);
            EXPECT_EQ(page.Measured(), measured) << "the same drive measures the same";
        }
        Back(PAGE_SHRUNK);
        EXPECT_EQ(DigestOf(drive), before) << "the drive's content changed";
        PullOut(drive);
    }
    EXPECT_EQ(JournalsLeft(), 0u);
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

// The toolkit takes the process locale from the environment at start-up (LC_ALL=de_DE.UTF-8
// here, a locale that writes a decimal comma); the shrunk page and its share text still
// write every capacity with a point.
TEST_P(ResultFlow, CapacitiesKeepTheirPointUnderADecimalCommaLocale) {
    test::DecimalCommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP() << test::kDecimalCommaLocale << " is not generated here (tools/setup.sh "
                     << "generates it when run as root)";
    ASSERT_EQ(test::DecimalCommaLocale::PrintfOneAndAHalf(), "1,50");

    const std::string drive =
        SimDrive("comma", "reported=8G,real=2G,module=2G,product=Counterfeit 8G");
    PlugIn({drive});
    CheckFromReady(PAGE_SHRUNK);
    // The counterfeit of the demo: 2 GiB real, a little less reached by the samples.
    const auto shown = [this](int id) { return Shown(PAGE_SHRUNK, id); };
    EXPECT_EQ(shown(IDC_TITLE), "您的U盘真实容量为1.99 GB");
    EXPECT_EQ(shown(IDC_SHRUNK_COMPARE), "经过与系统标示容量8.00 GB对比，鉴定为缩水U盘！");
    EXPECT_EQ(shown(IDC_LEGEND_REAL), "真实容量：1.99 GB");
    EXPECT_EQ(shown(IDC_LEGEND_SHRUNK), "缩水容量：6.00 GB");
    EXPECT_TRUE(shown(IDC_ADVICE).ends_with("不要存储超过1.99 GB的数据!")) << shown(IDC_ADVICE);
    ASSERT_TRUE(WaitForShrunkGraphic());
    EXPECT_FALSE(ResultShot("shrunk-decimal-comma-locale").empty());

    m_opened.clear();
    ASSERT_TRUE(ClickControl(Page(PAGE_SHRUNK), IDC_SHARE_LINK));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(QUrlQuery(m_opened[0])
                  .queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded)
                  .toStdString(),
              "#U盘容量鉴定# 坑爹啊，Kov鉴定我的 16GB U盘被缩水了6.00 GB！赶紧试试你的U盘吧！");
    Back(PAGE_SHRUNK);
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

// The drive is unplugged while its result shows: the retest leads back to the ready page.
TEST_P(ResultFlow, RetestOfAnUnpluggedDriveReturnsToReady) {
    const std::string drive = SimDrive("unplugged", "reported=64M,product=Small");
    PlugIn({drive});
    CheckFromReady(PAGE_NORMAL);
    PullOut(drive);
    const int checkingBefore = m_checkingShown.shown;
    ASSERT_TRUE(ClickControl(Page(PAGE_NORMAL), IDC_RETEST));
    ASSERT_TRUE(WaitForPage(PAGE_READY));
    test::PumpPending();
    EXPECT_EQ(CurrentPage(), PAGE_READY);
    EXPECT_EQ(m_checkingShown.shown, checkingBefore) << "no check of a drive that is gone";
    EXPECT_FALSE(Checking().IsRunActive());
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

// A read fails during the check: the failed page, and back to the ready page.
TEST_P(ResultFlow, ReadFailureEndsOnTheFailedPageAndGoesBack) {
    const std::string drive = SimDrive("failing", "reported=64M,fail_read=3");
    PlugIn({drive});
    CheckFromReady(PAGE_FAILED);
    EXPECT_EQ(m_main->FailedPage()->Outcome(), CHECK_IO_ERROR);
    EXPECT_EQ(Shown(PAGE_FAILED, IDC_FAILED_TEXT), "哎呀，U盘可能掉了，请返回重新插入U盘");
    EXPECT_FALSE(ResultShot("failed").empty());
    Back(PAGE_FAILED);
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

INSTANTIATE_TEST_SUITE_P(Look, ResultFlow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skinned" : "Plain"; });

}  // namespace
}  // namespace kov
