// The class framework: application object, window and dialog classes with
// one handler per message id and command id, control objects with the
// transfer mechanism, the scroller, and the printer support.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "user/user.h"
#include "wintypes.h"

class TApplication;
class TScroller;

// A message as handlers receive it. Result is what the window procedure returns.
struct TMessage {
    HWND Receiver;
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};
using RTMessage = TMessage&;

// Error codes of the framework, shown by TModule::Error.
constexpr int EM_INVALIDWINDOW = -1;
constexpr int EM_OUTOFMEMORY = -2;
constexpr int EM_INVALIDCLIENT = -3;
constexpr int EM_INVALIDCHILD = -4;
constexpr int EM_INVALIDMAINWINDOW = -5;

// Transfer requests.
constexpr WORD TF_GETDATA = 0;
constexpr WORD TF_SETDATA = 1;
constexpr WORD TF_SIZEDATA = 2;

// Check states.
constexpr WORD BF_UNCHECKED = 0;
constexpr WORD BF_CHECKED = 1;

class TWindowsObject {
public:
    TWindowsObject(TWindowsObject* parent, HINSTANCE module = nullptr);
    // The destructor deletes every child object (each runs its own clean-up
    // while its owner's window still exists), then destroys the system
    // window if it still exists (which, for the application's main window,
    // posts the quit message) and removes the object from its parent. A
    // derived class's handlers no longer run once its destructor has.
    virtual ~TWindowsObject();
    TWindowsObject(const TWindowsObject&) = delete;
    TWindowsObject& operator=(const TWindowsObject&) = delete;

    // Window class: name and attributes. Registered on first Create.
    virtual LPCSTR GetClassName();
    virtual void GetWindowClass(WNDCLASS& wc);
    // Runs right after the system window exists, before it is shown; the
    // base sets up the child objects that have no system window yet.
    virtual void SetupWindow();
    virtual BOOL CanClose();
    // Creates the system window (and, for a window, its children). FALSE on failure.
    virtual BOOL Create() = 0;
    virtual void Destroy();
    // Asks CanClose, then ShutDownWindow.
    virtual void CloseWindow();
    // Destroys the system window and deletes the object.
    virtual void ShutDownWindow();
    virtual void Show(int showCommand);

    // Transfer of control states to and from TransferBuffer, in the order
    // the child objects were made.
    virtual WORD Transfer(void* data, WORD direction);
    virtual void TransferData(WORD direction);
    void EnableTransfer();
    void DisableTransfer();
    bool IsTransferEnabled() const { return transferEnabled; }

    // Message dispatch: one handler per message id, and for WM_COMMAND from
    // menus and accelerators (lParam 0) one per command id. Unhandled
    // messages go to DefWndProc, unhandled commands to DefCommandProc.
    using Handler = std::function<void(TMessage&)>;
    void RespondToMessage(UINT message, Handler handler);
    void RespondToCommand(UINT commandId, Handler handler);
    virtual LRESULT HandleMessage(TMessage& msg);
    virtual void DefWndProc(TMessage& msg);
    virtual void DefCommandProc(TMessage& msg);
    virtual void DefChildProc(TMessage& msg);

    TApplication* GetApplication() const;
    TWindowsObject* ChildWithId(int id) const;
    const std::vector<TWindowsObject*>& Children() const { return children; }
    void ForEach(const std::function<void(TWindowsObject*)>& action) const;
    bool IsFlagSet(WORD flag) const { return (flags & flag) != 0; }
    void SetFlags(WORD flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

    HWND HWindow = nullptr;
    TWindowsObject* Parent = nullptr;
    char* Title = nullptr;  // heap copy, owned
    int Status = 0;         // 0, or an EM_ error code
    void* TransferBuffer = nullptr;
    HINSTANCE Module = nullptr;

    // Framework internals: the window procedure that reaches objects.
    static LRESULT StdWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static TWindowsObject* FromHandle(HWND hwnd);
    void AttachHandle(HWND hwnd);
    void DetachHandle();

    // Runs SetupWindow once for the handle just attached (WM_CREATE or
    // WM_INITDIALOG); later calls do nothing.
    void RunSetupOnce();

protected:
    void SetTitleText(LPCSTR text);
    void AddChild(TWindowsObject* child);
    void RemoveChild(TWindowsObject* child);
    // The destructors' common part, safe to call more than once: forgets the
    // handlers (they capture derived objects that are already gone), deletes
    // the children, destroys a system window that still exists and leaves
    // the parent and the application.
    void ReleaseObject();
    std::vector<TWindowsObject*> children;

private:
    std::map<UINT, Handler> messageHandlers;
    std::map<UINT, Handler> commandHandlers;
    bool transferEnabled = false;
    bool setupDone = false;
    bool released = false;
    WORD flags = 0;
};

struct TWindowAttr {
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = CW_USEDEFAULT, Y = 0, W = CW_USEDEFAULT, H = 0;
    void* Param = nullptr;  // not passed on: CreateWindow's lpParam carries the object
    HMENU Menu = nullptr;   // or, for a control, its id
    int Id = 0;
};

class TWindow : public TWindowsObject {
public:
    // With no parent the style is WS_OVERLAPPEDWINDOW; with a parent it is
    // WS_VISIBLE alone.
    TWindow(TWindowsObject* parent, LPCSTR title, HINSTANCE module = nullptr);
    ~TWindow() override;
    LPCSTR GetClassName() override;
    // Defaults: CS_HREDRAW | CS_VREDRAW, arrow cursor, COLOR_WINDOW + 1
    // background, the application icon.
    void GetWindowClass(WNDCLASS& wc) override;
    void SetupWindow() override;
    BOOL Create() override;
    virtual void Paint(HDC paintDC, PAINTSTRUCT& info);
    // Loads the named menu of the module and makes it the window's menu.
    BOOL AssignMenu(LPCSTR menuName);
    void SetCaption(LPCSTR title);

    // Default handlers, registered by the constructor; a derived class may
    // replace one and call it.
    void WMPaint(TMessage& msg);  // BeginPaint, scroller's BeginView, Paint, EndPaint
    void WMSize(TMessage& msg);   // the scroller's page sizes when not minimized
    void WMHScroll(TMessage& msg);
    void WMVScroll(TMessage& msg);
    void WMMove(TMessage& msg);
    void WMDestroy(TMessage& msg);  // the main window posts the quit message
    void WMClose(TMessage& msg);    // CloseWindow

    void WMMouseMove(TMessage& msg);  // the scroller's automatic scrolling

    TWindowAttr Attr;
    TScroller* Scroller = nullptr;  // owned

private:
    bool menuGivenToWindow = false;  // USER destroys a menu with its window
};

class TScroller {
public:
    TScroller(TWindow* window, int xUnit, int yUnit, long xRange, long yRange);
    virtual ~TScroller();
    void SetUnits(int xUnit, int yUnit);
    // Sets the ranges and the scroll bars; a range of zero or less hides the bar.
    void SetRange(long xRange, long yRange);
    // Page sizes from the client size, in units.
    void SetPageSize();
    void SetSBarRange();
    // Moves the DC's origin to minus the scroll position.
    void BeginView(HDC paintDC, PAINTSTRUCT& info);
    void EndView();
    void VScroll(WORD scrollEvent, int thumbPos);
    void HScroll(WORD scrollEvent, int thumbPos);
    void ScrollTo(long x, long y);
    void ScrollBy(long dx, long dy);
    BOOL IsVisibleRect(long x, long y, int w, int h);
    // While the left button is held with the pointer (client coordinates)
    // outside the client area, scrolls toward the pointer.
    void AutoScroll(int x, int y);

    TWindow* Window;
    long XPos = 0, YPos = 0;
    long XRange, YRange;
    int XUnit, YUnit;
    int XLine = 1, YLine = 1;
    int XPage = 1, YPage = 1;
    BOOL AutoMode = TRUE;
    BOOL TrackMode = TRUE;
    BOOL AutoOrg = TRUE;
    BOOL HasHSBar = TRUE;
    BOOL HasVSBar = TRUE;
};

// ---- Dialogs and controls ----------------------------------------------------

class TDialog : public TWindowsObject {
public:
    TDialog(TWindowsObject* parent, LPCSTR resourceName, HINSTANCE module = nullptr);
    ~TDialog() override;
    BOOL Create() override;       // modeless
    virtual int Execute();        // modal; IDOK, IDCANCEL, or < 0 on failure
    void SetupWindow() override;  // binds the control objects, then TransferData(TF_SETDATA)
    // Ok: CanClose (every child agrees), TransferData(TF_GETDATA), end with IDOK.
    virtual void Ok(TMessage& msg);
    // Cancel: end with IDCANCEL; nothing is transferred.
    virtual void Cancel(TMessage& msg);
    void CloseWindow(int result);
    void CloseWindow() override;
    void ShutDownWindow(int result);
    void ShutDownWindow() override;
    void Destroy(int result);
    void Destroy() override;
    HWND GetItemHandle(int id);
    LRESULT SendDlgItemMsg(int id, UINT message, WPARAM wParam, LPARAM lParam);
    // Leaves the message to USER's dialog manager (the dialog procedure
    // answers FALSE).
    void DefWndProc(TMessage& msg) override;

    LPCSTR ResourceName() const { return resourceName; }
    BOOL IsModal = FALSE;
    int Result = 0;

    static BOOL StdDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    char* resourceName;
};

class TControl : public TWindow {
public:
    // A control object bound to the dialog's control with that id.
    TControl(TWindowsObject* parent, int resourceId, HINSTANCE module = nullptr);
    // A control bound to a dialog's control is the dialog's; the object
    // only forgets the handle.
    ~TControl() override;
    BOOL Create() override;
    int ResourceId() const { return Attr.Id; }
    bool IsFromResource() const { return fromResource; }

protected:
    bool fromResource = true;
};

class TButton : public TControl {
public:
    TButton(TWindowsObject* parent, int resourceId, HINSTANCE module = nullptr);
    LPCSTR GetClassName() override;
};

class TGroupBox : public TControl {
public:
    TGroupBox(TWindowsObject* parent, int resourceId, HINSTANCE module = nullptr);
};

class TCheckBox : public TButton {
public:
    // Transfer is enabled; a check state travels as one 16-bit word.
    TCheckBox(TWindowsObject* parent, int resourceId, TGroupBox* group, HINSTANCE module = nullptr);
    void Check() { SetCheck(BF_CHECKED); }
    void Uncheck() { SetCheck(BF_UNCHECKED); }
    void Toggle();
    WORD GetCheck();
    void SetCheck(WORD state);
    WORD Transfer(void* data, WORD direction) override;
    TGroupBox* Group;
};

class TRadioButton : public TCheckBox {
public:
    TRadioButton(TWindowsObject* parent, int resourceId, TGroupBox* group, HINSTANCE module = nullptr);
};

class TStatic : public TControl {
public:
    // Transfer is enabled; the text travels in textLen bytes (terminator included).
    TStatic(TWindowsObject* parent, int resourceId, WORD textLen, HINSTANCE module = nullptr);
    LPCSTR GetClassName() override;
    int GetText(LPSTR buffer, int size);
    void SetText(LPCSTR text);
    int GetTextLen();
    void Clear();
    WORD Transfer(void* data, WORD direction) override;
    WORD TextLen;
};

class TEdit : public TStatic {
public:
    // Limits the input to textLen - 1 characters when set up.
    TEdit(TWindowsObject* parent, int resourceId, WORD textLen, HINSTANCE module = nullptr);
    LPCSTR GetClassName() override;
    void SetupWindow() override;
    // A validator may refuse closing; the framework's edit accepts any text.
    BOOL CanClose() override;
};

class TListBox : public TControl {
public:
    TListBox(TWindowsObject* parent, int resourceId, HINSTANCE module = nullptr);
    // A list box made as a child window of its own (not from a template).
    TListBox(TWindowsObject* parent, int id, int x, int y, int w, int h, HINSTANCE module = nullptr);
    LPCSTR GetClassName() override;
    int AddString(LPCSTR text);
    int GetCount();
    int GetString(LPSTR buffer, int index);
    int GetSelIndex();
    int SetSelIndex(int index);
    void ClearList();

protected:
    bool comboMessages = false;  // a combo box speaks CB_ messages
};

class TComboBox : public TListBox {
public:
    TComboBox(TWindowsObject* parent, int resourceId, WORD textLen, HINSTANCE module = nullptr);
    LPCSTR GetClassName() override;
    WORD TextLen;
};

// ---- Application ------------------------------------------------------------

class TModule {
public:
    TModule(LPCSTR name, HINSTANCE instance);
    virtual ~TModule();
    // The "Application Error" box: "Error code = %d. Continue?", Yes and No,
    // stop icon, no owner. No ends the program.
    virtual void Error(int errorCode);
    // Checks the object's Status: a failed object is reported with Error,
    // deleted, and null returned.
    TWindowsObject* ValidWindow(TWindowsObject* object);
    // ValidWindow, then Create; on failure Error and null.
    TWindowsObject* MakeWindow(TWindowsObject* object);
    // ValidWindow, Execute, delete; returns the dialog's result (negative on
    // failure, after Error has been shown and answered Yes).
    int ExecDialog(TWindowsObject* dialog);

    char* Name;
    HINSTANCE hInstance;
    int Status = 0;
};

class TApplication : public TModule {
public:
    TApplication(LPCSTR name, HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow);
    ~TApplication() override;
    virtual void InitApplication();
    // Builds the main window (InitMainWindow), creates it with MakeWindow and
    // shows it with nCmdShow; a main window that cannot be made sets Status
    // to EM_INVALIDMAINWINDOW.
    virtual void InitInstance();
    virtual void InitMainWindow();
    // InitApplication (first instance only), InitInstance, then the message
    // loop; Error(Status) instead when Status is not 0.
    virtual void Run();
    virtual void MessageLoop();
    // Modeless dialogs first, then the accelerators.
    virtual BOOL ProcessAppMsg(MSG* msg);
    virtual BOOL ProcessDlgMsg(MSG* msg);
    virtual BOOL ProcessAccels(MSG* msg);
    virtual BOOL CanClose();

    HINSTANCE hPrevInstance;
    LPSTR lpCmdLine;
    int nCmdShow;
    TWindowsObject* MainWindow = nullptr;
    HACCEL HAccTable = nullptr;
    TWindowsObject* KBHandlerWnd = nullptr;
    int ExitCode = 0;

private:
    TWindowsObject* MakeWindowQuietly(TWindowsObject* object);
};

// The one application object of the process.
TApplication* GetApplicationObject();

// ---- Printer support ----------------------------------------------------------

// Set when the user cancels an abort dialog; the program clears it per command.
extern bool PrintAborted;

class TPrinter {
public:
    // Takes WIN.INI [windows] device ("device,driver,port"), loads the driver
    // ("<driver>.DRV") and its settings through ExtDeviceMode. Status is 0
    // when usable, negative without a default printer, with a driver that
    // cannot be loaded, or with neither ExtDeviceMode nor DeviceMode.
    TPrinter();
    virtual ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;
    // The PRINTERSETUP dialog (nothing when Status is not 0).
    virtual void Setup(TWindowsObject* parent);
    // The ABORTDIALOG, modeless, for the owner and document name.
    virtual TWindowsObject* MakeAbortWindow(TWindowsObject* parent, LPCSTR docName);
    void SetPrinter(LPCSTR driver, LPCSTR device, LPCSTR port);
    HDC GetDC();  // CreateDC with the object's printer and settings

    char* Device = nullptr;
    char* Driver = nullptr;
    char* Port = nullptr;
    int Status = 0;
    DEVMODE* DevMode = nullptr;  // null when the driver offers no settings
    int DevModeSize = 0;
    HMODULE DeviceModule = nullptr;
    EXTDEVICEMODEPROC ExtDeviceMode = nullptr;
    DEVICEMODEPROC DeviceMode = nullptr;

protected:
    void ClearDevice();
    void LoadDevice();
};

// The abort dialog: "%s" in controls 101, 102 and 103 become the document,
// device and port; any command reaching it sets PrintAborted.
class TPrinterAbortDlg : public TDialog {
public:
    TPrinterAbortDlg(TWindowsObject* parent, LPCSTR resourceName, LPCSTR title, LPCSTR device, LPCSTR port);
    void SetupWindow() override;

private:
    std::string document, device, port;
};

class TPrinterSetupDlg : public TDialog {
public:
    TPrinterSetupDlg(TWindowsObject* parent, LPCSTR resourceName, TPrinter* printer);
    ~TPrinterSetupDlg() override;
    void SetupWindow() override;
    void Ok(TMessage& msg) override;
    void Cancel(TMessage& msg) override;
    void SetupPrinter(TMessage& msg);  // "&Setup..." (101)

    // One entry of the list: a printer of WIN.INI [devices] on one of its ports.
    struct Choice {
        std::string device, driver, port;
    };
    const std::vector<Choice>& Choices() const { return choices; }

private:
    bool AdoptSelection();
    TPrinter* printer;
    TComboBox* list;
    std::vector<Choice> choices;
    struct Saved;
    Saved* saved;
};

// The printer dialogs' resources, PRINTERSETUP and ABORTDIALOG. The dialogs
// register them when first made; calling it again does nothing.
void RegisterPrinterResources();
// The printers of WIN.INI [devices], each with each of its ports, in the
// order the file lists them.
std::vector<TPrinterSetupDlg::Choice> InstalledPrinters();
