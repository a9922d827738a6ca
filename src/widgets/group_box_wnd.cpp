/*
 * Draws the notice box, and holds its background picture and two rich-text objects, each made on
 * first use; every paint draws the picture, then the body text, then the title.
 */
#include "widgets/group_box_wnd.h"

#include "widgets/dialog_impl_ex.h"
#include "widgets/plain_image.h"
#include "widgets/plain_rich_text.h"

namespace kov {

bool CXGroupBoxWnd::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result) {
    if (msg == WM_NCHITTEST) {
        result = HitTestDragsMainWindow(lParam);
        return true;
    }
    return CXCustomDrawWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

void CXGroupBoxWnd::SetBackgroundImage(const std::string& source) {
    // The old picture is released before the new object is made, so at no point are two held.
    m_background.reset();
    m_background = CreateImageObject();
    // The result of Load is not kept; HasBackground reports that the object exists, whether or not
    // its picture loaded.
    if (m_background)
        m_background->Load(source, 0);
}

void CXGroupBoxWnd::SetBodyText(const std::string& text) {
    SetText(&m_body, text);
}

void CXGroupBoxWnd::SetTitleText(const std::string& text) {
    SetText(&m_title, text);
}

void CXGroupBoxWnd::SetText(std::unique_ptr<RichText>* object, const std::string& text) {
    // The font is fixed when the object is made: the window's font if the window exists, otherwise
    // the default font. A later font change does not reach an object that already exists.
    if (!*object)
        *object = CreateRichTextObject(IsWindow(m_hWnd) ? GetWindowFont(m_hWnd) : DefaultFont());
    if (*object)
        (*object)->SetText(text);
}

void CXGroupBoxWnd::DrawContent(Canvas& painter, const Size& size) {
    const int W = size.width();
    const int H = size.height();
    if (m_background && m_background->IsLoaded())
        m_background->Draw(&painter, 0, 0);
    // Rectangles as (left, top, right, bottom): body (10, 20, W - 20, H), title (25, 0, W, H).
    if (m_body) {
        m_body->SetBox(Rect(10, 20, W - 20 - 10, H - 20));
        m_body->Draw(&painter, kRichTextWrap, kRichTextTopLeft, kRichTextMarkup);
    }
    // The title is drawn after the body, so where their boxes overlap the title lies on top.
    if (m_title) {
        m_title->SetBox(Rect(25, 0, W - 25, H));
        m_title->Draw(&painter, kRichTextWrap, kRichTextTopLeft, kRichTextMarkup);
    }
}

}  // namespace kov
