// The notice box of the ready page (410 x 88 pixels): a framed picture with a heading and a
// body text, both marked-up texts drawn by rich-text objects.
#pragma once

#include <memory>
#include <string>

#include "skin/skin_engine.h"
#include "widgets/base_ui.h"
#include "widgets/custom_draw_wnd.h"

namespace kov {

class CXGroupBoxWnd : public CXCustomDrawWnd, public CBaseUIImpl<CXGroupBoxWnd> {
public:
    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // Releases the old picture, then loads a new one from the image source.
    void SetBackgroundImage(const std::string& source);
    // The rich-text objects are made on first use; without one nothing is set.
    void SetBodyText(const std::string& text);
    void SetTitleText(const std::string& text);

    bool HasBackground() const { return m_background != nullptr; }
    bool HasBodyText() const { return m_body != nullptr; }
    bool HasTitleText() const { return m_title != nullptr; }

protected:
    void DrawContent(Canvas& painter, const Size& size) override;

private:
    void SetText(std::unique_ptr<RichText>* object, const std::string& text);

    std::unique_ptr<SkinImage> m_background;
    std::unique_ptr<RichText> m_body;
    std::unique_ptr<RichText> m_title;
};

}  // namespace kov
