// The main window as a native Win32 window: its controls from the form, its
// commands from the shared layer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "form.h"
#include "vantrel/app/commands.h"
#include "vantrel/app/window_port.h"

namespace vantrel::win32 {

class MainWindow final : public FormWindow, private app::WindowPort {
public:
    MainWindow() noexcept;
    ~MainWindow() override;

    // Creates and shows the window; false if Windows could not.
    bool create(HINSTANCE instance, int show);
    // Links from the command line, shown and read once the message loop runs.
    void handLinks(std::u16string_view links);

private:
    bool onCommand(int id, int code, HWND control) override;
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    static LRESULT CALLBACK editProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR self);

    // app::WindowPort
    [[nodiscard]] std::size_t inputLength() const override;
    void readInput(const std::function<void(std::u16string_view)>& piece) const override;
    [[nodiscard]] bool inputHolds(std::u16string_view text) const override;
    void clearInput() override;
    void setInput(std::u16string_view text) override;
    void clearOutput() override;
    void showOutput(const app::ShownText& text) override;
    void tell(app::Icon icon, std::u16string_view message) override;
    void copyOutputToClipboard() override;
    void pasteClipboardIntoInput() override;
    void openInBrowser(std::u16string_view address) override;
    void showAbout() override;
    [[nodiscard]] bool isBusy() const override;
    void comeForward() override;
    void openHandedSoon() override;

    // Longer texts go into a box unwrapped.
    static constexpr std::size_t WRAP_LIMIT = std::size_t{1} << 20;
    // A text of `length` units that `read` hands over in parts, in order,
    // until a part is refused.
    using PartReader = std::function<void(const std::function<bool(std::u16string_view)>& part)>;
    void insertInPieces(int id, std::size_t length, const PartReader& read);
    void insertInPieces(int id, std::wstring_view text);
    void wrapLines(int id, bool wrap);
    // Handles the messages waiting, but input; false once the box is gone.
    bool dispatchWaitingButInput(HWND box);

    // Has the commands open what was handed over (app::Commands::openHanded).
    static constexpr UINT WM_OPEN_HANDED = WM_APP + 1;
    bool inserting_ = false;

    HINSTANCE instance_ = nullptr;
    HWND focus_ = nullptr;  // the control to give the focus back to
    app::Commands commands_;
};

}  // namespace vantrel::win32
