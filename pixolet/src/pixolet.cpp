// The main window: folder tree, picture list, big view and filmstrip, the picture buttons and the
// folder loader's window side.
#include "pixolet/pixolet.h"

#include "pixolet/app.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Runs the viewer's main window: a folder tree picks a folder, the loader thread fills the picture
// list through posted messages, and the list, big view and filmstrip share one current picture
// index. Selecting a folder stops the old run, raises the generation and starts a new run; scan
// and tile messages with another generation are dropped. View changes go through ChangeView and
// SetPaneMode, which show and hide the panes. Closing sets a pending flag and, while a run is
// still going, leaves it to the finished message to end the dialog.
struct ButtonInfo {
    UINT id;
    int left; // the first fourteen: left; the last three: offset from the right edge
    UINT tip;
    // Bitmap resource numbers: a disabled button is given the first alone, an enabled one the
    // other two.
    UINT disabled, hover, normal;
};
// Tooltip strings 122..141 in this order (134 is not used).
const ButtonInfo kButtons[17] = {
    {IDC_PREVIOUS, 212, 122, 192, 193, 167},      {IDC_NEXT, 244, 123, 194, 195, 168},
    {IDC_ZOOM_IN, 285, 124, 206, 207, 169},       {IDC_ZOOM_OUT, 317, 125, 208, 181, 170},
    {IDC_ROTATE_RIGHT, 358, 127, 200, 201, 178},  {IDC_ROTATE_LEFT, 390, 126, 202, 203, 179},
    {IDC_MIRROR, 431, 128, 182, 183, 171},        {IDC_FLIP, 463, 129, 204, 205, 180},
    {IDC_LIGHTEN, 504, 130, 184, 185, 172},       {IDC_DARKEN, 536, 131, 186, 187, 173},
    {IDC_MORE_CONTRAST, 578, 132, 188, 189, 174}, {IDC_LESS_CONTRAST, 610, 133, 190, 191, 175},
    {IDC_SHARPEN, 651, 136, 196, 197, 176},       {IDC_SOFTEN, 683, 135, 198, 199, 177},
    {IDC_DELETE, 99, 141, 217, 218, 216},         {IDC_PRINT, 67, 140, 220, 221, 219},
    {IDC_SAVE_AS, 35, 139, 223, 215, 222},
};
constexpr COLORREF kKey = RGB(0xFF, 0xFF, 0x00); // COLORREF 0x00FFFF
constexpr COLORREF kTile = RGB(0xB9, 0xB9, 0xBA);
constexpr COLORREF kListBack = RGB(0xB9, 0xB9, 0xB9);

// The result is the row in kButtons and also the index into m_buttons. OnCommand uses the -1 to
// leave commands of other controls to the base class.
int ButtonIndex(UINT id) {
    for (int i = 0; i < 17; ++i)
        if (kButtons[i].id == id)
            return i;
    return -1;
}

} // namespace

BEGIN_MESSAGE_MAP(CPixolet, CDlgUI)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_CLOSE()
ON_MESSAGE(WM_FOLDER_SELECTED, OnFolderSelected)
ON_MESSAGE(WM_LOADER_SCANNED, OnLoaderScanned)
ON_MESSAGE(WM_LOADER_TILE, OnLoaderTile)
ON_MESSAGE(WM_LOADER_FINISHED, OnLoaderFinished)
ON_MESSAGE(WM_BRING_FORWARD, OnBringForward)
END_MESSAGE_MAP()

CPixolet::CPixolet(CWnd* parent) : CDlgUI(IDD_PIXOLET, parent), m_bigView(this), m_filmstrip(this) {
    m_bBoxFrame = TRUE;
    m_brush.CreateSolidBrush(RGB(0x2A, 0x2B, 0x2E));
    m_serial = CreateMutex(nullptr, FALSE, nullptr);
}

CPixolet::~CPixolet() {
    // Runs still going keep their own state; the mutex stays with them (closed only when none runs).
    if (m_run)
        m_run->stop = true;
    if (!LoaderBusy() && m_serial != nullptr)
        CloseHandle(m_serial);
    RemovePrivateFolder();
    if (m_buttonBar != nullptr)
        DeleteObject(m_buttonBar);
}

// Takes everything after the first dash, wherever it stands: -C:\My-Pics gives C:\My-Pics, since
// later dashes are kept. Without a dash the result is empty, and OpenStartFolder then takes the
// tree's own path.
std::string CPixolet::GetFolderFromCommandLine(const std::string& arguments) {
    const size_t dash = arguments.find('-');
    if (dash == std::string::npos)
        return std::string();
    std::string folder = arguments.substr(dash + 1);
    // One pair of quotes around the folder is taken off.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
        folder = folder.substr(1, folder.size() - 2);
    return folder;
}

int CPixolet::OnCreate(LPCREATESTRUCT cs) {
    if (CDlgUI::OnCreate(cs) == -1)
        return -1;
    m_buttonBar = LoadViewerBitmap(IDB_BUTTON_BAR);
    return 0;
}

// The order matters: the controls are subclassed before they are laid out or filled, the command
// line is read before InitViewsAndLoader uses m_folder, and m_bInitialised is set after all that,
// so that OnSize starts laying out once the setup has run.
BOOL CPixolet::OnInitDialog() {
    CDlgUI::OnInitDialog();
    // The working copy lives in a folder of this process that only its user can open, with a name no
    // one can guess beforehand. Without one the pictures are only shown, never edited.
    char folder[MAX_PATH] = {};
    if (CreatePrivateTempFolder("Pixolet-", sizeof folder, folder) != 0)
        m_privateFolder = folder;
    else {
        m_privateFolder.clear();
        Report("no private folder for the working copy (error %lu): editing is off",
               static_cast<unsigned long>(GetLastError()));
    }
    for (int i = 0; i < 17; ++i) {
        m_buttons[i].SubclassDlgItem(kButtons[i].id, this);
        m_buttons[i].SetTransparentBk(FALSE);
        m_buttons[i].SetDrawBorder(FALSE, FALSE);
        m_buttons[i].SetImageAlign(1, FALSE);
        for (int c : {1, 3, 5})
            m_buttons[i].SetStateColor(c, RGB(255, 255, 255), FALSE);
    }
    m_progress.SubclassDlgItem(IDC_LOAD_PROGRESS, this);
    m_tree.SubclassDlgItem(IDC_FOLDER_TREE, this);
    m_list.SubclassDlgItem(IDC_PICTURE_LIST, this);
    // Has to follow the subclassing of the list, because EnableListButtons, called at its end,
    // returns early without a list window.
    ResetButtons();
    // Created without a size; LayoutControls below gives it its place and its three parts.
    m_status.Attach(::CreateWindowEx(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd,
                                     HMENU(UINT_PTR(IDC_STATUS_BAR)), nullptr, nullptr));
    m_status.SendMessage(SB_SETBKCOLOR, 0, RGB(0xC0, 0xC0, 0xC0));
    LayoutControls();
    m_folder = GetFolderFromCommandLine(m_commandLine);
    InitViewsAndLoader();
    m_bInitialised = TRUE;
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    Report("window client at %d %d size %d x %d", int(client.left), int(client.top), int(client.Width()),
           int(client.Height()));
    if (m_onCreated)
        m_onCreated(m_hWnd);
    if (m_onCreatedExtra)
        m_onCreatedExtra(m_hWnd);
    return TRUE;
}

// If one of the two views cannot be created, the rest is skipped: the list gets no columns and the
// start folder is not opened. OpenStartFolder comes last, after the list and both views that a
// folder selection works on.
void CPixolet::InitViewsAndLoader() {
    CRect client;
    GetClientRect(&client);
    if (!m_bigView.Create(IDD_BIGVIEW, this))
        return;
    m_bigView.MoveWindow(207, 0, client.Width() - 207, client.Height() - 85);
    if (!m_filmstrip.Create(IDD_FILMSTRIP, this))
        return;
    m_filmstrip.MoveWindow(207, 0, client.Width() - 207, client.Height() - 215);
    LayoutButtons();
    SetupPictureList();
    OpenStartFolder();
}

void CPixolet::SetupPictureList() {
    ResetImageLists();
    // The frame is kept because the list is moved, shown and hidden through Placed with it, not
    // directly.
    m_listFrame = SkinWndScrol(&m_list, ScrollSkin());
    m_list.InsertColumn(0, LoadText(IDS_COLUMN_NAME), LVCFMT_LEFT, 200);
    m_list.InsertColumn(1, LoadText(IDS_COLUMN_SIZE), LVCFMT_LEFT, 120);
    CRect r;
    m_list.GetClientRect(&r);
    // The date column takes what the first two (200 + 120) leave, but at least 60: a list 500 wide
    // gives 180, one 350 wide gives 60.
    m_list.InsertColumn(2, LoadText(IDS_COLUMN_DATE), LVCFMT_LEFT, std::max(60, int(r.Width()) - 320));
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_list.SetBkColor(kListBack);
    // The label background is a setting of its own; left alone, the labels could stand in boxes of
    // another colour than the list.
    m_list.SendMessage(LVM_SETTEXTBKCOLOR, 0, kListBack);
}

HBITMAP CPixolet::ScrollSkin() {
    return thePixoletApp.m_skins[5][0];
}

// Empties both image lists by deleting and creating them anew. They must be attached again
// afterwards, as the list would otherwise go on using the deleted handles. 100 by 90 is also the
// size that MakeTile draws, and the two have to stay equal.
void CPixolet::ResetImageLists() {
    m_normalImages.DeleteImageList();
    m_smallImages.DeleteImageList();
    m_normalImages.Create(100, 90, ILC_COLOR16, 0, 4);
    m_smallImages.Create(16, 16, ILC_COLOR16, 0, 4);
    m_list.SetImageList(&m_normalImages, LVSIL_NORMAL);
    m_list.SetImageList(&m_smallImages, LVSIL_SMALL);
}

void CPixolet::OpenStartFolder() {
    m_tree.Initialise(m_hWnd, WM_FOLDER_SELECTED, m_folder.c_str(),
                      m_desktop.empty() ? nullptr : m_desktop.c_str());
    if (m_folder.empty()) {
        m_folder = static_cast<LPCSTR>(m_tree.GetCurrentPath());
    } else if (!m_tree.SelectPath(m_folder.c_str())) {
        // A folder outside the tree's drives is still shown when it exists; the tree's root
        // selection (already posted) is then taken as this folder.
        const DWORD attributes = GetFileAttributes(m_folder.c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set, so it is ruled out first; otherwise a missing
        // path would pass the directory test.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            m_startOutsideTree = m_folder;
    }
    m_treeFrame = SkinWndScrol(&m_tree, ScrollSkin());
    m_tree.SetBkColor(RGB(0xB9, 0xB9, 0xBA));
}

// Can run at any stage of the setup: each window is tested before it is moved, because
// OnInitDialog calls this before the two views exist.
void CPixolet::LayoutControls() {
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const int H = client.Height();
    if (m_tree.m_hWnd)
        Placed(m_tree, m_treeFrame).MoveWindow(0, 0, 205, H - 20);
    if (m_status.m_hWnd) {
        m_status.MoveWindow(0, H - 30, W, 29);
        // These are right edges, not widths: for W = 900 they are 600, 750 and 900.
        int parts[3] = {2 * W / 3, 5 * W / 6, W};
        m_status.SendMessage(SB_SETPARTS, 3, LPARAM(parts));
    }
    if (m_list.m_hWnd) {
        CWnd& list = Placed(m_list, m_listFrame);
        // View 1 is the filmstrip, where the list is a strip 130 high under the picture; in the
        // other views it fills the area above the button bar. For H = 700 the strip runs from 484
        // to 614, just above the bar at 615.
        if (m_view == 1)
            list.MoveWindow(207, H - 216, W - 210, 130);
        else
            list.MoveWindow(207, 0, W - 210, H - 85);
        // Icons keep their old places when the list changes its size, so they are arranged again.
        m_list.SendMessage(LVM_ARRANGE, 1, 0);
    }
    if (m_bigView.m_bInitialised)
        m_bigView.MoveWindow(207, 0, W - 207, H - 85);
    if (m_filmstrip.m_bInitialised)
        m_filmstrip.MoveWindow(207, 0, W - 207, H - 216);
    if (m_progress.m_hWnd)
        m_progress.MoveWindow(0, H - 20, W, 20);
    LayoutButtons();
    Invalidate(FALSE);
}

// The first fourteen buttons keep a fixed distance from the left edge and the last three from the
// right edge, so a change of width moves only the last three. The last three take their offsets
// and sizes from the numbers written here.
void CPixolet::LayoutButtons() {
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const int H = client.Height();
    for (int i = 0; i < 17; ++i) {
        if (!m_buttons[i].m_hWnd)
            continue;
        if (i < 14)
            m_buttons[i].MoveWindow(kButtons[i].left, H - 60, 34, 33);
        else if (kButtons[i].id == IDC_DELETE)
            m_buttons[i].MoveWindow(W - 99, H - 59, 33, 32);
        else if (kButtons[i].id == IDC_PRINT)
            m_buttons[i].MoveWindow(W - 67, H - 59, 34, 33);
        else
            m_buttons[i].MoveWindow(W - 35, H - 62, 33, 33);
    }
}

// Turns every button off with its disabled bitmap, then lets EnableListButtons switch delete and
// print on again if the selection allows it.
void CPixolet::ResetButtons() {
    for (int i = 0; i < 17; ++i) {
        if (!m_buttons[i].m_hWnd)
            continue;
        m_buttons[i].EnableWindow(FALSE);
        m_buttons[i].SetBitmapIds(int(kButtons[i].disabled), kKey, 0, 0);
        m_buttons[i].SetTipText(LoadText(kButtons[i].tip), TRUE);
    }
    EnableListButtons();
}

// Leaves the buttons alone while the big view is active, because there delete and print act on the
// shown picture and not on the list's selection. In the list, delete needs at least one selected
// picture and print exactly one.
void CPixolet::EnableListButtons() {
    if (m_bigView.m_bActive || !m_list.m_hWnd)
        return;
    const int selected = CountSelected(nullptr);
    EnableButton(IDC_DELETE, selected >= 1);
    EnableButton(IDC_PRINT, selected == 1);
}

void CPixolet::EnableEditButtons() {
    for (int i = 0; i < 17; ++i) {
        const UINT id = kButtons[i].id;
        // Depends on the numbering of the ids: each button from IDC_ROTATE_LEFT to IDC_SOFTEN
        // counts as an edit, and so would a new button given an id in that range. Saving is added
        // by hand because it needs the working copy too.
        const bool edits = (id >= IDC_ROTATE_LEFT && id <= IDC_SOFTEN) || id == IDC_SAVE_AS;
        if (edits && !CanEdit())
            EnableButton(id, FALSE);
        else {
            // A button with a lower id gets the enabled bitmaps here but keeps its enabled state.
            if (id >= IDC_ROTATE_LEFT)
                m_buttons[i].EnableWindow(TRUE);
            m_buttons[i].SetBitmapIds(int(kButtons[i].hover), kKey, int(kButtons[i].normal), kKey);
        }
    }
}

// Changes the window state and the bitmaps together, so that a button that cannot be pressed also
// shows its disabled bitmap. An id that is not in kButtons is ignored.
void CPixolet::EnableButton(UINT id, BOOL enable) {
    const int i = ButtonIndex(id);
    if (i < 0)
        return;
    m_buttons[i].EnableWindow(enable);
    if (enable)
        m_buttons[i].SetBitmapIds(int(kButtons[i].hover), kKey, int(kButtons[i].normal), kKey);
    else
        m_buttons[i].SetBitmapIds(int(kButtons[i].disabled), kKey, 0, 0);
}

void CPixolet::OnSize(UINT type, int cx, int cy) {
    CDlgUI::OnSize(type, cx, cy);
    // Finish clears this flag, so a size message during the closing no longer lays out views that
    // are gone.
    if (m_bInitialised)
        LayoutControls();
}

void CPixolet::OnPaint() {
    // Made before the early return below, because it is what validates the window; without it
    // Windows would send WM_PAINT again and again.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_buttonBar == nullptr)
        return;
    const CSize size = BitmapSize(m_buttonBar);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    // The previous bitmap is selected back at the end, so that m_buttonBar is free again when the
    // memory DC is destroyed.
    HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), m_buttonBar);
    dc.SetStretchBltMode(COLORONCOLOR);
    // At most the top 65 rows are drawn, at their own height; the bar is stretched in width only.
    // A bitmap 40 rows high gives 40.
    const int rows = std::min<int>(65, size.cy);
    dc.StretchBlt(207, client.Height() - 85, client.Width() - 207, rows, &memory, 0, 0, size.cx, rows,
                  SRCCOPY);
    ::SelectObject(memory.GetSafeHdc(), old);
}

// Edit fields keep the base class's brush. The others draw their text without a background over
// the window's own brush, which m_brush goes on owning, so it has to live as long as the window.
HBRUSH CPixolet::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    HBRUSH brush = CDlgUI::OnCtlColor(dc, wnd, kind);
    if (kind == CTLCOLOR_EDIT)
        return brush;
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

BOOL CPixolet::PreTranslateMessage(MSG* msg) {
    // Keys go to the focused control: no dialog navigation, Enter and Escape close nothing.
    if (msg->message >= WM_KEYDOWN && msg->message <= 0x108 &&
        (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        // The key has been dispatched already; handing the message on as well would deliver it
        // twice. Keys for windows outside this one, such as a message box, take the normal way
        // below.
        return TRUE;
    }
    return CDlgUI::PreTranslateMessage(msg);
}

// ---- status ----------------------------------------------------------------------------------------

void CPixolet::SetStatus(int part, LPCSTR text) {
    // Stored even when there is no status window, so that StatusText can still answer. The part
    // has to be 0, 1 or 2, the parts set up in LayoutControls.
    m_statusText[part] = text;
    if (m_status.m_hWnd)
        m_status.SendMessage(SB_SETTEXT, WPARAM(part), LPARAM(text));
}

CString CPixolet::StatusText(int part) const {
    return m_statusText[part];
}

void CPixolet::DisplayFileInfo() {
    EnableListButtons();
    int lowest = -1;
    const int selected = CountSelected(&lowest);
    // With two or more pictures selected the count is shown even if m_current is -1; with fewer,
    // m_current decides whether there is anything to show.
    if (m_records.empty() || (selected < 2 && m_current < 0)) {
        SetStatus(0, LoadText(IDS_NO_PICTURE));
        SetStatus(1, "");
        SetStatus(2, "");
        return;
    }
    CString text;
    if (selected >= 2) {
        SetStatus(0, "");
        SetStatus(1, "");
        text.Format(LoadText(IDS_SELECTED_COUNT), selected, m_list.GetItemCount());
        SetStatus(2, text);
        return;
    }
    const std::string path = PicturePath(m_current);
    SetStatus(0, path.c_str());
    ShowPictureSize(path, PictureType(m_current));
    // The index is shown counted from 1: item 0 of 12 records appears as 1 and 12.
    text.Format(LoadText(IDS_PICTURE_INDEX), m_current + 1, int(m_records.size()));
    SetStatus(2, text);
}

void CPixolet::ShowPictureSize(const std::string& file, DWORD type) {
    CxImage picture;
    // These values stay when the picture cannot be read, so the status then shows a size of 0 by
    // 0.
    int w = 0, h = 0;
    if (picture.LoadThumbnail(file.c_str(), type, 1, 1)) {
        w = int(picture.GetWidth());
        h = int(picture.GetHeight());
    }
    CString text;
    text.Format(LoadText(IDS_PICTURE_PIXELS), w, h);
    SetStatus(1, text);
}

void CPixolet::ShowError(const std::string& text) {
    SetStatus(0, text.c_str());
    Ask(text.c_str(), MB_OK | MB_ICONEXCLAMATION | MB_RIGHT);
}

// When m_ask is set it answers in place of the message box. Callers compare the result with values
// such as IDYES, so it has to return the same codes.
int CPixolet::Ask(LPCSTR text, UINT type) {
    if (m_ask)
        return m_ask(text, type);
    return AfxMessageBox(text, type);
}

std::string CPixolet::AskPath(BOOL save, const std::string& name, const std::string& filter) {
    if (m_askPath)
        return m_askPath(save, name, filter);
    // The dialog opens in the picture's folder with the picture's name.
    const std::string initial = JoinPath(m_folder, name);
    Report("file dialog for %s", initial.c_str());
    // CFileDialog takes TRUE for an open dialog, hence the negated argument. Cancelling gives an
    // empty path.
    CFileDialog dialog(!save, nullptr, initial.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       filter.c_str(), this);
    if (dialog.DoModal() != IDOK)
        return std::string();
    return static_cast<LPCSTR>(dialog.GetPathName());
}

// ---- records and items -----------------------------------------------------------------------------

PictureFileRecord* CPixolet::RecordForItem(int item) {
    if (item < 0 || item >= m_list.GetItemCount())
        return nullptr;
    // The item carries its record's key, so the record is found even when the list position
    // differs from the index in m_records. The pointer returned is good only until m_records is
    // changed or replaced.
    const DWORD key = DWORD(m_list.GetItemData(item));
    for (PictureFileRecord& r : m_records)
        if (r.key == key)
            return &r;
    return nullptr;
}

// Gives an empty path for an index outside the list, such as an m_current of -1, or for an item
// whose key matches no record.
std::string CPixolet::PicturePath(int item) {
    const PictureFileRecord* r = RecordForItem(item);
    return r != nullptr ? JoinPath(m_folder, r->name) : std::string();
}

DWORD CPixolet::PictureType(int item) {
    const PictureFileRecord* r = RecordForItem(item);
    return PictureTypeByExtension(r != nullptr ? r->name : "");
}

// Writes *lowest only when something is selected, so callers set it to -1 beforehand. A null
// pointer asks for the count alone.
int CPixolet::CountSelected(int* lowest) {
    if (m_list.GetItemCount() == 0)
        return 0;
    const int first = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (first >= 0 && lowest != nullptr)
        *lowest = first;
    return int(m_list.GetSelectedCount());
}

// Gives the record a fresh key and stores the same key in the new item, which is the link
// RecordForItem follows. The record index is not checked here, so it must lie within m_records;
// OnLoaderTile makes sure of that.
void CPixolet::InsertPictureItem(int record, int image) {
    PictureFileRecord& r = m_records[size_t(record)];
    r.key = m_nextKey++;
    // The index returned is the place the item really got, so the size and date are written to
    // that row and not to the one asked for.
    const int item =
        m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, record, r.name, 0, 0, image, LPARAM(r.key));
    char size[32];
    // A file of 1536 bytes is shown as 1.50 KB.
    std::snprintf(size, sizeof size, "%.2f KB", r.size / 1024.0);
    m_list.SetItemText(item, 1, size);
    m_list.SetItemText(item, 2, r.date);
}

// Fits the picture into a 100 by 90 tile without distorting it and centres it. The caller owns the
// bitmap returned and has to delete it, as OnLoaderTile does.
HBITMAP CPixolet::MakeTile(const CxImage& picture) {
    CClientDC screen(this);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    // Made from the screen DC, because a fresh memory DC holds a monochrome bitmap and would give
    // a monochrome tile.
    HBITMAP tile = CreateCompatibleBitmap(screen.GetSafeHdc(), 100, 90);
    HGDIOBJ old = ::SelectObject(memory.GetSafeHdc(), tile);
    memory.FillSolidRect(0, 0, 100, 90, kTile);
    if (picture.IsValid() && picture.GetWidth() > 0) {
        const float ratio = float(picture.GetHeight()) / float(picture.GetWidth());
        int x = 0, y = 0, w = 100, h = 90;
        // 0.9 is the tile's own height to width ratio. A picture of 400 by 800 has ratio 2, so it
        // takes the full height with w = 45 and x = 27; one of 800 by 400 has ratio 0.5, so it
        // takes the full width with h = 50 and y = 20.
        if (ratio > 0.9f) {
            h = 90;
            w = int(90 / ratio);
            x = (100 - w) / 2;
        } else {
            w = 100;
            h = int(ratio * 100);
            y = (90 - h) / 2;
        }
        picture.Stretch(memory.GetSafeHdc(), x, y, w, h, SRCCOPY);
    } else {
        // A picture that cannot be read: a crossed placeholder.
        CPen pen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
        CPen* oldPen = memory.SelectObject(&pen);
        memory.MoveTo(30, 25);
        memory.LineTo(70, 65);
        memory.MoveTo(70, 25);
        memory.LineTo(30, 65);
        // The pen is deselected before it goes out of scope, as a pen still in use by a DC must
        // not be deleted.
        memory.SelectObject(oldPen);
    }
    CBrush frame(RGB(0xC0, 0xC0, 0xC0));
    CRect all(0, 0, 100, 90);
    // Drawn after the picture so that the border lies on top of its edges.
    memory.FrameRect(&all, &frame);
    ::SelectObject(memory.GetSafeHdc(), old);
    // The tile is out of the memory DC by now, which an image list requires of a bitmap it is to
    // take.
    return tile;
}

// ---- the loader, window side ---------------------------------------------------------------------

void CPixolet::StartLoader() {
    // The old run is only asked to stop. Its thread may still be decoding, and the shared mutex
    // makes the new thread wait until that one is through.
    if (m_run)
        m_run->stop = true;
    auto run = std::make_shared<LoaderRun>();
    run->window = m_hWnd;
    run->folder = m_folder;
    // From here on, scan and tile messages of earlier runs that are still in the queue no longer
    // match and are dropped.
    run->generation = ++m_generation;
    run->serial = m_serial;
    run->running = m_running;
    run->beforeFile = m_loaderHook;
    m_run = run;
    m_tilesDone = 0;
    // Counted up before the thread starts, since the thread counts itself down at its end and
    // could otherwise do so first.
    m_running->fetch_add(1);
    // The thread gets a shared_ptr of its own, so the run stays alive even if m_run moves on to
    // another. The thread deletes this heap copy; when no thread starts, it is deleted here and
    // the count is taken back.
    auto* param = new std::shared_ptr<LoaderRun>(run);
    if (AfxBeginThread(LoaderThreadProc, param) == nullptr) {
        delete param;
        m_running->fetch_sub(1);
    }
}

// A null folder is taken as an empty one, for which the loader skips the scan.
void CPixolet::SelectFolder(LPCSTR folder) {
    m_folder = folder != nullptr ? folder : "";
    if (m_run)
        m_run->stop = true;
    ChangeView(ID_VIEW_THUMBNAILS);
    StartLoader();
}

LRESULT CPixolet::OnFolderSelected(WPARAM, LPARAM lParam) {
    if (!m_startOutsideTree.empty()) {
        // Copied out because the member is cleared next: it replaces the tree's path once, and
        // later selections come from the tree.
        const std::string folder = m_startOutsideTree;
        m_startOutsideTree.clear();
        SelectFolder(folder.c_str());
        return 0;
    }
    SelectFolder(static_cast<LPCSTR>(m_tree.GetCurrentPath()));
    return 0;
}

LRESULT CPixolet::OnLoaderScanned(WPARAM, LPARAM lParam) {
    // Takes ownership at once, so that the early returns free the scan too.
    std::unique_ptr<LoaderScan> scan(reinterpret_cast<LoaderScan*>(lParam));
    if (scan->generation != m_generation || m_bClosePending)
        return 0;
    ResetImageLists();
    m_list.DeleteAllItems();
    m_list.EnableWindow(TRUE);
    m_unreadable = 0;
    // An empty folder ends up here as well, because ScanPictureFolder also returns false when it
    // finds no picture.
    if (!scan->ok) {
        m_records.clear();
        m_current = -1;
        DisplayFileInfo();
        return 0;
    }
    m_folder = WithSlash(m_folder);
    m_records = std::move(scan->records);
    if (m_current == -1)
        m_current = 0;
    // Keeps the old index inside the new list: index 10 with 4 records becomes 3. A scan that is
    // ok has at least one record, so the result is not negative.
    m_current = std::min(m_current, int(m_records.size()) - 1);
    // Redrawing stays off, and the list disabled, until the last tile is in; OnLoaderTile then
    // turns both on again.
    m_list.SetRedraw(FALSE);
    // All image places are made now, because Replace in OnLoaderTile works only on an index that
    // exists.
    ImageList_SetImageCount(m_normalImages.GetSafeHandle(), UINT(m_records.size()));
    ImageList_SetImageCount(m_smallImages.GetSafeHandle(), UINT(m_records.size()));
    CRect client;
    GetClientRect(&client);
    m_progress.MoveWindow(0, client.Height() - 20, client.Width(), 20);
    m_progress.SetPos(0);
    m_progress.ShowWindow(SW_SHOW);
    m_list.EnableWindow(FALSE);
    return 0;
}

LRESULT CPixolet::OnLoaderTile(WPARAM, LPARAM lParam) {
    std::unique_ptr<LoaderTile> tile(reinterpret_cast<LoaderTile*>(lParam));
    // The tile's index is used on m_records further down, so one beyond its end is dropped along
    // with tiles of old runs and tiles that come while closing.
    if (tile->generation != m_generation || m_bClosePending || tile->index >= int(m_records.size()))
        return 0;
    HBITMAP bitmap = MakeTile(tile->picture);
    m_normalImages.Replace(tile->index, CBitmap::FromHandle(bitmap), nullptr);
    // The image list has made its own copy of the pixels, so this handle is no longer needed.
    DeleteObject(bitmap);
    // An unreadable picture still gets a placeholder tile and a list item; otherwise m_tilesDone
    // would not reach the number of records and the loading would not end.
    if (!tile->picture.IsValid())
        ++m_unreadable;
    InsertPictureItem(tile->index, tile->index);
    ++m_tilesDone;
    const int n = int(m_records.size());
    // Adding 0.5 rounds to the nearest percent: 1 of 3 tiles gives 33, 2 of 3 gives 67.
    m_progress.SetPos(int((m_tilesDone * 100.0 / n) + 0.5));
    if (m_tilesDone == n) {
        m_progress.ShowWindow(SW_HIDE);
        m_current = 0;
        m_list.SetFocus();
        // The flag keeps OnListItemChanged from treating this selection as the user's.
        m_bProgrammaticSelection = TRUE;
        m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_bProgrammaticSelection = FALSE;
        m_list.SetRedraw(TRUE);
        m_list.EnableWindow(TRUE);
        m_list.Invalidate();
        DisplayFileInfo();
        CRect first;
        m_list.GetItemRect(0, &first, LVIR_ICON);
        m_list.ClientToScreen(&first);
        Report("%d pictures loaded from %s, %d unreadable; first tile at %d %d", n, m_folder.c_str(),
               m_unreadable, int(first.CenterPoint().x), int(first.CenterPoint().y));
        // Comes after DisplayFileInfo, which writes the picture's size into the same status part
        // and would overwrite the count.
        if (m_unreadable > 0) {
            CString text;
            text.Format(LoadText(IDS_UNREADABLE_COUNT), m_unreadable);
            SetStatus(1, text);
        }
    }
    return 0;
}

// Completes a close that had to wait. While other runs are still going nothing happens, and the
// message of a later one tries again.
LRESULT CPixolet::OnLoaderFinished(WPARAM, LPARAM) {
    if (m_bClosePending && !LoaderBusy())
        Finish();
    return 0;
}

void CPixolet::OnClose() {
    OnCancel();
}

void CPixolet::OnCancel() {
    // Set before anything else, so that scan and tile messages still in the queue are freed
    // without touching the list.
    m_bClosePending = TRUE;
    if (m_run)
        m_run->stop = true;
    // A running loader posts WM_LOADER_FINISHED when it ends; the window never waits for it.
    if (LoaderBusy())
        return;
    Finish();
}

// Called from OnCancel when no loader runs, or from OnLoaderFinished once the last one has ended.
// The views are destroyed before their flags are cleared, and the working copy's folder goes
// before the dialog ends.
void CPixolet::Finish() {
    m_records.clear();
    if (m_bigView.m_hWnd)
        m_bigView.DestroyWindow();
    if (m_filmstrip.m_hWnd)
        m_filmstrip.DestroyWindow();
    m_current = -1;
    m_bInitialised = FALSE;
    m_bigView.m_bInitialised = FALSE;
    m_filmstrip.m_bInitialised = FALSE;
    m_bClosePending = FALSE;
    m_bFinished = TRUE;
    RemovePrivateFolder();
    EndDialog(IDCANCEL);
}

void CPixolet::Report(const char* format, ...) {
    // Longer texts are cut to 1023 characters, since vsnprintf stays within the buffer and ends it
    // with a null.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "Pixolet: %s\n", text);
    std::fflush(stderr);
}

void CPixolet::RemovePrivateFolder() {
    // An empty name means that there was no folder or that it is gone already, so Finish and the
    // destructor can both call this.
    if (m_privateFolder.empty())
        return;
    // RemoveDirectory takes only an empty folder, so the working copy has to go first.
    DeleteFile(WorkingCopy().c_str());
    RemoveDirectory(m_privateFolder.c_str());
    m_privateFolder.clear();
}

LRESULT CPixolet::OnBringForward(WPARAM, LPARAM) {
    Report("brought forward");
    // A minimised window has to be restored first, as SetForegroundWindow by itself would leave it
    // minimised.
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    else if (!IsWindowVisible())
        ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
    return 0;
}

// ---- views -------------------------------------------------------------------------------------------

void CPixolet::SetPaneMode(int mode) {
    auto resetSelection = [this] {
        if (m_list.GetItemCount() == 0)
            return;
        // Only the current picture stays selected: the one picked before the big view moved on
        // must not go with a later delete. The list's notifications of this change are the
        // program's, not the user's.
        const BOOL programmatic = m_bProgrammaticSelection;
        m_bProgrammaticSelection = TRUE;
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            m_list.SetItemState(i, 0, LVIS_SELECTED);
        if (m_current >= 0)
            m_list.SetItemState(m_current, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // Puts the earlier value back instead of plain FALSE, as a caller may have set the flag
        // for a longer step of its own.
        m_bProgrammaticSelection = programmatic;
        m_list.SetFocus();
    };
    // Mode 1 shows the list alone, mode 2 the big view alone, and mode 3 the filmstrip with the
    // list below it. Another number changes nothing.
    switch (mode) {
    case 1:
        Placed(m_list, m_listFrame).ShowWindow(SW_SHOW);
        m_bigView.ShowWindow(SW_HIDE);
        m_filmstrip.ShowWindow(SW_HIDE);
        resetSelection();
        m_bReturnToList = TRUE;
        LayoutControls();
        break;
    case 2:
        Placed(m_list, m_listFrame).ShowWindow(SW_HIDE);
        m_filmstrip.ShowWindow(SW_HIDE);
        m_bigView.ShowWindow(SW_SHOW);
        m_bPaneBig = TRUE;
        m_bigView.m_bActive = TRUE;
        break;
    case 3:
        Placed(m_list, m_listFrame).ShowWindow(SW_SHOW);
        m_filmstrip.ShowWindow(SW_SHOW);
        m_bigView.ShowWindow(SW_HIDE);
        resetSelection();
        m_bReturnToList = FALSE;
        m_bPaneBig = FALSE;
        m_filmstrip.m_bActive = TRUE;
        LayoutControls();
        break;
    default:
        break;
    }
}

void CPixolet::ChangeView(int id) {
    // Per view command: the list style, the view number, the list style code, the pane mode and the
    // list's background.
    struct View {
        UINT command;
        DWORD style;
        int view, code, pane;
        COLORREF back;
    };
    static const View kViews[] = {
        {ID_VIEW_THUMBNAILS, LVS_ICON, 0, 0, 1, kListBack},
        {ID_VIEW_FILMSTRIP, LVS_ICON, 1, 3, 3, kListBack},
        {ID_VIEW_DETAILS, LVS_REPORT, 2, 1, 1, RGB(255, 255, 255)},
    };
    const View* v = nullptr;
    for (const View& candidate : kViews)
        if (candidate.command == static_cast<UINT>(id))
            v = &candidate;
    if (!v)
        return;
    m_list.ModifyStyle(LVS_TYPEMASK, v->style);
    // When the view is already the chosen one the panes stay as they are, unless the big view is
    // active and the list has to come back.
    if (m_listStyleCode != v->code || m_bigView.m_bActive) {
        // Set before SetPaneMode, because the LayoutControls call in there places the list
        // according to m_view.
        m_view = v->view;
        m_listStyleCode = v->code;
        SetPaneMode(v->pane);
    }
    m_list.SetBkColor(v->back);
    m_list.SendMessage(LVM_SETTEXTBKCOLOR, 0, v->back);
    m_list.Invalidate();
}

// ---- notifications and commands -------------------------------------------------------------------

BOOL CPixolet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* nm = reinterpret_cast<NMHDR*>(lParam);
    // The three mouse notices end here with TRUE, while key presses and item changes are noted and
    // then still go to the base class.
    if (nm->idFrom == IDC_PICTURE_LIST) {
        switch (nm->code) {
        case NM_CLICK:
            OnListClick();
            return TRUE;
        case NM_DBLCLK:
            OnListDoubleClick();
            return TRUE;
        case NM_RCLICK:
            OnListRightClick();
            return TRUE;
        case LVN_KEYDOWN: {
            const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
            // The key only sets a flag, because the list changes its selection after this notice;
            // OnListItemChanged then does the work.
            if (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT)
                m_bKeyboardChange = TRUE;
            break;
        }
        case LVN_ITEMCHANGED:
            OnListItemChanged();
            break;
        default:
            break;
        }
    }
    return CDlgUI::OnNotify(wParam, lParam, result);
}

void CPixolet::OnListClick() {
    CPoint p;
    ::GetCursorPos(&p);
    m_list.ScreenToClient(&p);
    const int item = m_list.HitTest(p);
    if (item >= 0) {
        m_current = item;
        if (m_filmstrip.m_bActive)
            m_filmstrip.ShowPicture(1.0f);
    } else {
        m_current = -1;
    }
    int lowest = -1;
    // A single selected picture wins over the item under the cursor. If items 2 and 4 are selected
    // and a Ctrl click takes 4 out, the hit is 4 but the current picture becomes 2.
    if (CountSelected(&lowest) == 1)
        m_current = lowest;
    DisplayFileInfo();
    m_bProgrammaticSelection = FALSE;
}

void CPixolet::OnListDoubleClick() {
    CPoint p;
    ::GetCursorPos(&p);
    m_list.ScreenToClient(&p);
    const int item = m_list.HitTest(p);
    if (item >= 0) {
        // Set before the pane changes, so that the big view opens with the new index in place.
        m_current = item;
        SetPaneMode(2);
    } else {
        m_current = -1;
    }
    DisplayFileInfo();
}

// Follows the selection when it is moved with the arrow keys. Mouse clicks are dealt with in
// OnListClick, and changes made by the program or during a delete are held off by the flags.
void CPixolet::OnListItemChanged() {
    static int repeat = 0;
    static int lastCount = 0;
    if (!m_bKeyboardChange || m_bProgrammaticSelection || m_bDeleting)
        return;
    int lowest = -1;
    const int count = CountSelected(&lowest);
    if (count == 1) {
        m_current = lowest;
        if (!m_records.empty() && m_filmstrip.m_bActive)
            m_filmstrip.ShowPicture(1.0f);
        // One key press brings several change notices, as one item loses the selection and another
        // gains it; the first that finds a single selection deals with the press and clears the
        // flag.
        m_bKeyboardChange = FALSE;
        DisplayFileInfo();
    } else if (count >= 2) {
        if (count == lastCount)
            ++repeat;
        else
            lastCount = count;
        // The two statics carry over between calls. With 3 pictures selected each time, the first
        // call stores 3, the second and third raise repeat to 2, and the third closes the key
        // press and resets both.
        if (repeat >= 2) {
            m_bKeyboardChange = FALSE;
            repeat = 0;
            lastCount = 0;
        }
        DisplayFileInfo();
    }
}

void CPixolet::OnListRightClick() {
    CPoint screen;
    ::GetCursorPos(&screen);
    CPoint p = screen;
    m_list.ScreenToClient(&p);
    // Beside the items this gives -1, which greys the picture commands below unless the selection
    // says otherwise.
    m_current = m_list.HitTest(p);
    DisplayFileInfo();
    CMenu view;
    view.CreatePopupMenu();
    view.AppendMenu(MF_STRING, ID_VIEW_THUMBNAILS, LoadText(IDS_MENU_THUMBNAILS));
    view.AppendMenu(MF_STRING, ID_VIEW_FILMSTRIP, LoadText(IDS_MENU_FILMSTRIP));
    view.AppendMenu(MF_STRING, ID_VIEW_DETAILS, LoadText(IDS_MENU_DETAILS));
    const UINT radio = m_listStyleCode == 0   ? ID_VIEW_THUMBNAILS
                       : m_listStyleCode == 3 ? ID_VIEW_FILMSTRIP
                                              : ID_VIEW_DETAILS;
    // Clears the mark on the whole id range and sets it on one, so the filmstrip id has to lie
    // between the other two.
    view.CheckMenuRadioItem(ID_VIEW_THUMBNAILS, ID_VIEW_DETAILS, radio, MF_BYCOMMAND);
    CMenu menu;
    menu.CreatePopupMenu();
    // Detach hands the submenu over to the menu, which destroys it along with itself; if view kept
    // the handle, it would be destroyed twice.
    menu.AppendMenu(MF_POPUP, UINT_PTR(view.Detach()), LoadText(IDS_MENU_VIEW));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_PICTURE_ZOOM, LoadText(IDS_MENU_ZOOM));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_PICTURE_SAVE_AS, LoadText(IDS_MENU_SAVE_AS));
    menu.AppendMenu(MF_STRING, ID_PICTURE_PRINT, LoadText(IDS_MENU_PRINT));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_PICTURE_DELETE, LoadText(IDS_MENU_DELETE));
    auto grey = [&menu](UINT id, BOOL off) {
        menu.EnableMenuItem(id, MF_BYCOMMAND | (off ? MF_GRAYED : MF_ENABLED));
    };
    const BOOL empty = m_list.GetItemCount() == 0;
    // The submenu entry has no command id, so it is greyed through its position, the first in the
    // menu.
    if (empty)
        menu.EnableMenuItem(0, MF_BYPOSITION | MF_GRAYED);
    // The loops count through the ids, so zoom, save, print and delete have to be numbered in a
    // row, with delete last.
    for (UINT id = ID_PICTURE_ZOOM; id <= ID_PICTURE_DELETE; ++id)
        grey(id, empty || m_current < 0);
    int lowest = -1;
    const int selected = CountSelected(&lowest);
    // The selection now overrules the point that was clicked: a single selected picture becomes
    // the current one and all commands are open, while several leave only delete.
    if (selected == 1) {
        m_current = lowest;
        for (UINT id = ID_PICTURE_ZOOM; id <= ID_PICTURE_DELETE; ++id)
            grey(id, FALSE);
    } else if (selected >= 2) {
        for (UINT id = ID_PICTURE_ZOOM; id <= ID_PICTURE_PRINT; ++id)
            grey(id, TRUE);
        grey(ID_PICTURE_DELETE, FALSE);
    }
    // With TPM_RETURNCMD the chosen id comes back as the result instead of a command message.
    // Closing the menu without a choice gives 0, which ShowContextMenuCommand ignores.
    const UINT command =
        UINT(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, screen.x, screen.y, this));
    PostMessage(WM_NULL);
    ShowContextMenuCommand(command);
}

void CPixolet::ShowContextMenuCommand(UINT command) {
    switch (command) {
    case ID_PICTURE_ZOOM:
        SetPaneMode(2);
        break;
    case ID_PICTURE_SAVE_AS:
        SavePictureFileAs();
        break;
    case ID_PICTURE_PRINT:
        PrintCurrentPicture();
        break;
    case ID_PICTURE_DELETE:
        // The list's delete button comes through here as well, so both ways ask before they
        // delete.
        if (Ask(LoadText(IDS_CONFIRM_DELETE), MB_YESNO | MB_ICONQUESTION | MB_RIGHT) == IDYES) {
            DeleteSelectedPictures();
            if (m_list.GetItemCount() == 0) {
                ChangeView(ID_VIEW_THUMBNAILS);
            } else {
                m_list.SetFocus();
                // Selects the picture that is current after the deletion, so that the button
                // states set below match a real selection.
                m_list.SetItemState(m_current, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                m_list.EnableWindow(TRUE);
                m_list.Invalidate();
            }
            EnableListButtons();
        }
        break;
    case ID_VIEW_THUMBNAILS:
    case ID_VIEW_FILMSTRIP:
    case ID_VIEW_DETAILS:
        ChangeView(int(command));
        break;
    default:
        break;
    }
}

BOOL CPixolet::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Takes only clicks on buttons listed in kButtons; other commands go on to the base class.
    if (HIWORD(wParam) == BN_CLICKED && ButtonIndex(id) >= 0) {
        switch (id) {
        case IDC_PREVIOUS:
            OnPrevious();
            break;
        case IDC_NEXT:
            OnNext();
            break;
        case IDC_ZOOM_IN:
            OnZoomIn();
            break;
        case IDC_ZOOM_OUT:
            OnZoomOut();
            break;
        case IDC_SAVE_AS:
            OnSaveEditedAs();
            break;
        case IDC_PRINT:
            if (!m_bigView.m_bActive) { // the list's one picture selected
                int lowest = -1;
                // Leaves the switch only: the click still counts as handled, but nothing is
                // printed.
                if (CountSelected(&lowest) != 1)
                    break;
                m_current = lowest;
            }
            PrintCurrentPicture();
            break;
        case IDC_DELETE:
            // The big view deletes its shown picture through OnDeleteButton, while the list
            // deletes whatever is selected.
            if (m_bigView.m_bActive)
                OnDeleteButton();
            else
                ShowContextMenuCommand(ID_PICTURE_DELETE);
            break;
        default:
            // What remains are the edits: rotate, mirror, flip, brightness, contrast, sharpen and
            // soften.
            ApplyPictureEdit(id);
            break;
        }
        return TRUE;
    }
    return CDlgUI::OnCommand(wParam, lParam);
}

// ---- previous, next, zoom --------------------------------------------------------------------------

void CPixolet::ResetZoom() {
    // Step and factor belong together, the factor being 1.2 to the power of the step, so they have
    // to be reset as a pair.
    m_zoomStep = 0;
    m_zoomFactor = 1.0f;
    EnableButton(IDC_ZOOM_IN, TRUE);
    EnableButton(IDC_ZOOM_OUT, TRUE);
}

void CPixolet::OnPrevious() {
    // Covers the first picture as well as -1, when there is no current one.
    if (m_current <= 0)
        return;
    --m_current;
    m_bigView.ShowPicture(1.0f);
    // The picture has just been shown at factor 1.0, so the zoom state has to start again from
    // there; otherwise the next zoom would continue from the previous picture's factor.
    ResetZoom();
    DisplayFileInfo();
}

void CPixolet::OnNext() {
    // Stops at the last item. In an empty list the limit is -1, so a current index of -1 stops
    // here too.
    if (m_current >= m_list.GetItemCount() - 1)
        return;
    ++m_current;
    m_bigView.ShowPicture(1.0f);
    ResetZoom();
    DisplayFileInfo();
}

void CPixolet::OnZoomIn() {
    // Six steps are allowed each way, so the factor goes up to about 2.99 and, in OnZoomOut, down
    // to about 0.33.
    if (m_zoomStep >= 6)
        return;
    m_zoomFactor = float(double(m_zoomFactor) * 1.2);
    ++m_zoomStep;
    m_bigView.ShowPicture(m_zoomFactor);
    // Greys the button when the limit is reached; zooming out is opened again, since there is now
    // room in that direction.
    EnableButton(IDC_ZOOM_IN, m_zoomStep != 6);
    EnableButton(IDC_ZOOM_OUT, TRUE);
}

void CPixolet::OnZoomOut() {
    if (m_zoomStep <= -6)
        return;
    // Divides by the same 1.2, so one step in and one step out lead back to the starting factor,
    // apart from rounding.
    m_zoomFactor = float(double(m_zoomFactor) / 1.2);
    --m_zoomStep;
    m_bigView.ShowPicture(m_zoomFactor);
    EnableButton(IDC_ZOOM_OUT, m_zoomStep != -6);
    EnableButton(IDC_ZOOM_IN, TRUE);
}
