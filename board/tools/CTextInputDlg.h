#pragma once
// The text tool's modeless input window (template 452): a multi-line edit
// field for the text, the font list, a list of sizes, bold, italic and
// underline buttons, left, centre and right alignment buttons and Done. It
// keeps the chosen style bits, alignment and size and tells its owner about
// each change through callbacks. User-interface thread only.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "board/tools/CFontComboBox.h"
#include "uikit/ui/CAlphaBitmapButton.h"
#include "uikit/ui/CDialogScaler.h"
#include "platform/ui/Dialog.h"

// What the owner hears; an empty one is not called. Bound before the
// window is created.
struct TextInputCallbacks {
    std::function<void()> textChanged;
    std::function<void()> fontChanged;
    std::function<void()> alignmentChanged;
    std::function<void()> done;
};

enum class TextAlignment : int32_t { Left = 0, Center = 1, Right = 2 };

class CTextInputDlg : public tamo::ui::Dialog {
public:
    static constexpr int32_t kDefaultFontSize = 22;
    static constexpr const char* kDefaultFacePrefix = "Arial";
    static constexpr double kDotsPerInch = 120.0;
    // How far the font list drops, in pixels below its closed box.
    static constexpr int kFontListDropHeight = 150;
    // The longest face name the system reports, with its terminating zero.
    static constexpr size_t kFaceNameChars = 32;

    CTextInputDlg();
    ~CTextInputDlg() override;

    void SetCallbacks(TextInputCallbacks callbacks) { m_callbacks = std::move(callbacks); }

    // Creates the window modeless and hidden; null when it cannot be made.
    HWND Create(HWND owner);

    // The edit field's text (empty without a window).
    std::string GetText() const;
    // Empties the edit field.
    void ClearText();
    // The face selected in the font list. With nothing selected it is the
    // face read last (empty at first).
    std::string GetFontName();

    uint32_t Style() const { return m_style; }
    int32_t Alignment() const { return m_alignment; }
    int32_t FontSize() const { return m_size; }

    CFontComboBox& FontList() { return m_fontList; }
    HWND EditField() const { return m_edit; }
    // The picture button of a style or alignment control; null before the
    // window exists.
    CAlphaBitmapButton* Button(UINT id);

private:
    LRESULT OnInitDialog();
    void SetUpButtons(HINSTANCE module);
    void SetUpFontList();
    void SetUpSizes();
    void OnStyle(UINT id, uint32_t bit);
    void OnAlignment(UINT id, TextAlignment alignment);
    void OnSizeChange();
    static void Call(const std::function<void()>& callback);

    TextInputCallbacks m_callbacks;
    CDialogScaler m_scaler;
    HWND m_edit = nullptr;
    HWND m_sizeList = nullptr;
    CFontComboBox m_fontList;
    uint32_t m_style = 0;
    int32_t m_alignment = 0;
    int32_t m_size = 0;
    std::map<UINT, std::unique_ptr<CAlphaBitmapButton>> m_buttons;
    std::string m_fontName;
};
