// The risk notice on its own: its texts and places, centred on its owner, and which of the
// ways out accept it.
#include "pages/risk_notice_dlg.h"

#include <gtest/gtest.h>

#include "support/main_dlg_fixture.h"

namespace kov {
namespace {

using RiskNoticeTest = test::MainWindowTest;

// Each way out runs on a fresh dialog and must give its own answer. The start button, an OK
// command and Enter give IDOK. The back button, Esc and closing give IDCANCEL.
TEST_P(RiskNoticeTest, AcceptedOnlyByStartOrTheOkCommand) {
    struct Way {
        const char* name;
        std::function<void(const test::ModalSeen&)> act;
        INT_PTR answer;
    } ways[] = {
        {"start button",
         [](const test::ModalSeen& n) { test::ClickControl(n.hwnd, IDC_ACCEPT_RISK); }, IDOK},
        {"OK command",
         [](const test::ModalSeen& n) {
             // The command is sent straight to the dialog as an IDOK click, so it stands for OK
             // without pressing any button of that id.
             SendMessage(n.hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
         },
         IDOK},
        {"back button", [](const test::ModalSeen& n) { test::ClickControl(n.hwnd, IDC_BACK); },
         IDCANCEL},
        {"Esc", [](const test::ModalSeen& n) { test::PressKey(n.widget, Qt::Key_Escape); },
         IDCANCEL},
        {"Enter", [](const test::ModalSeen& n) { test::PressKey(n.widget, Qt::Key_Return); }, IDOK},
        {"close command", [](const test::ModalSeen& n) { n.widget->close(); }, IDCANCEL},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The action has to be registered before DoModal, because DoModal does not return until
        // the dialog has ended.
        m_modals.Expect(way.act);
        CEducationRiskDlg notice;
        EXPECT_EQ(notice.DoModal(Main()), way.answer);
        // Once DoModal has returned, the dialog window must be destroyed, not merely hidden.
        EXPECT_FALSE(IsWindow(notice.m_hWnd));
    }
    EXPECT_EQ(m_modals.Unexpected(), 0);
}

// All checks run inside the modal while it is open. Leaving through the back button then makes
// DoModal return IDCANCEL.
TEST_P(RiskNoticeTest, TextsInPlaceCentredOnTheMainWindow) {
    m_modals.Expect([&](const test::ModalSeen& n) {
        const WindowHandle h = n.hwnd;
        EXPECT_EQ(test::ShownText(h, IDC_TITLE), std::string("鉴定风险提示:"));
        EXPECT_EQ(test::ShownText(h, IDC_RISK_POINT1),
                  std::string("鉴定中需要写U盘数据，建议鉴定前备份重要资料"));
        EXPECT_EQ(test::ShownText(h, IDC_RISK_POINT2),
                  std::string("为了保证数据安全，鉴定过程中请勿拔出U盘或关机"));
        EXPECT_EQ(test::ShownText(h, IDC_ACCEPT_RISK), std::string("开始鉴定"));
        EXPECT_EQ(test::ShownText(h, IDC_BACK), std::string("返回"));
        const struct {
            int id;
            QRect place;
        } places[] = {{IDC_TITLE, {19, 42, 100, 21}},
                      {IDC_RISK_POINT1, {19, 72, 275, 40}},
                      {IDC_RISK_POINT2, {19, 107, 275, 40}}};
        for (const auto& p : places)
            EXPECT_EQ(WidgetFromHandle(GetDlgItem(h, p.id))->geometry(), p.place) << p.id;
        // The client size is checked in pixels; the failure message names the dialog-unit size
        // those pixels come from.
        EXPECT_EQ(GetClientRect(h).size(), Size(312, 216)) << "208 x 133 dialog units";
        // Centring allows up to 4 pixels of Manhattan distance between the two window centres. An
        // offset of (2, -2) passes, while (3, 2) fails.
        const Point offset = GetWindowRect(h).center() - GetWindowRect(Main()).center();
        EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
        // The caption is only checked in the skinned look.
        if (Skinned()) {
            EXPECT_EQ(GetWindowText(h), std::string("KovU盘鉴定器"));
        }
        Shot(n.widget, "risk-notice-alone");
        test::ClickControl(h, IDC_BACK);
    });
    CEducationRiskDlg notice;
    EXPECT_EQ(notice.DoModal(Main()), IDCANCEL);
    // Exactly one modal must have been seen, which proves the checks inside the lambda actually
    // ran.
    EXPECT_EQ(m_modals.Seen().size(), 1u);
}

// Every test runs twice: a false parameter is named "Plain" and a true one "Skinned".
INSTANTIATE_TEST_SUITE_P(Look, RiskNoticeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Skinned" : "Plain"; });

}  // namespace
}  // namespace kov
