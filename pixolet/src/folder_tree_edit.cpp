// The folder tree's editing: a new folder named in place, the refresh after a deletion and the
// deletion of a folder with everything in it.
#include "pixolet/controls.h"

#include <cctype>
#include <cstring>

namespace {

// A drive root ("C:\") or less: never deleted.
bool IsDriveRoot(const std::string& path) {
    // An empty path counts too, which is what DeleteFolder makes of a null pointer and
    // DeleteItemFolder of a null item.
    return path.size() <= 3;
}

// Everything in the folder, depth first, then the folder itself; true when the folder went.
bool DeleteTree(std::string folder) {
    // Trailing backslashes go so that joined paths get just one: "C:\Pics\" becomes "C:\Pics". The
    // length check keeps the one in "C:\".
    while (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile((folder + "\\*.*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Following these two entries would recurse into the folder itself and its parent. In
            // this loop, continue still runs FindNextFile.
            if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0)
                continue;
            const std::string entry = folder + "\\" + data.cFileName;
            // Results for single entries are not checked: anything left behind makes
            // RemoveDirectory fail on the non-empty folder, so the caller gets false although
            // other contents may already be gone.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(entry);
            else
                DeleteFile(entry.c_str());
        } while (FindNextFile(find, &data));
        // The search must be closed before the removal, since an open search handle keeps the
        // folder in use.
        FindClose(find);
    }
    return RemoveDirectory(folder.c_str()) != FALSE;
}

// The flag decides whether the tree shows an expand button, independently of the child items
// actually present.
void SetChildFlag(CTreeCtrl& tree, HTREEITEM item, int children) {
    TVITEM tv{};
    tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = item;
    tv.cChildren = children;
    tree.SetItem(&tv);
}

} // namespace

void CShellFolderTree::Refill(HTREEITEM item) {
    // Deleting a child takes its whole subtree along, so handles to items below this one are
    // invalid after a refill.
    while (HTREEITEM child = GetChildItem(item))
        DeleteItem(child);
    SetChildFlag(*this, item, 1);
    Fill(item);
    Expand(item, TVE_EXPAND);
}

HTREEITEM CShellFolderTree::BeginNewFolder() {
    HTREEITEM parent = GetSelectedItem();
    if (parent == nullptr || !Expand(parent, TVE_EXPAND))
        return nullptr;
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // The empty text marks the item as a new folder; OnBeginLabelEdit tests for it before removing
    // an item it refuses.
    insert.item.pszText = const_cast<LPSTR>("");
    insert.item.iImage = insert.item.iSelectedImage = 5;
    HTREEITEM item = InsertItem(&insert);
    if (item == nullptr)
        return nullptr;
    TVITEM flag{};
    flag.mask = TVIF_CHILDREN | TVIF_HANDLE;
    flag.hItem = parent;
    GetItem(&flag);
    // Saved before the flag is forced to 1, and before EditLabel, which calls OnBeginLabelEdit at
    // once. Both label handlers put this value back when the new item is dropped.
    m_nSavedChildren = flag.cChildren;
    SetChildFlag(*this, parent, 1);
    Expand(parent, TVE_EXPAND);
    EnsureVisible(item);
    EditLabel(item);
    return item;
}

BOOL CShellFolderTree::OnBeginLabelEdit(NMHDR* nm, LRESULT* result) {
    const auto* info = reinterpret_cast<NMTVDISPINFO*>(nm);
    HTREEITEM parent = GetParentItem(info->item.hItem);
    const std::string path = parent != nullptr ? PathOf(parent) : std::string();
    // Only a folder of a drive takes new folders; a new folder's item elsewhere goes again.
    if (path.empty() || !std::isalpha(static_cast<unsigned char>(path[0]))) {
        // An item that already has a text stays in the tree; only its editing is refused.
        if (parent != nullptr && GetItemText(info->item.hItem).IsEmpty()) {
            SetChildFlag(*this, parent, m_nSavedChildren);
            DeleteItem(info->item.hItem);
        }
        *result = TRUE;
        return TRUE;
    }
    m_strPath = path.c_str();
    *result = FALSE;
    return TRUE;
}

BOOL CShellFolderTree::OnEndLabelEdit(NMHDR* nm, LRESULT* result) {
    const auto* info = reinterpret_cast<NMTVDISPINFO*>(nm);
    HTREEITEM item = info->item.hItem;
    HTREEITEM parent = item != nullptr ? GetParentItem(item) : nullptr;
    *result = FALSE;
    if (parent == nullptr)
        return TRUE;
    const char* text = info->item.pszText;
    // The text is null when the edit was cancelled, and empty when nothing was typed or Escape
    // cleared it.
    if (text == nullptr || *text == '\0') {
        SetChildFlag(*this, parent, m_nSavedChildren);
        DeleteItem(item);
        return TRUE;
    }
    SetItemText(item, text);
    // A drive's path can end in a backslash already, so one is added only where it is lacking.
    std::string folder = PathOf(parent);
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    CreateDirectory((folder + text).c_str(), nullptr);
    // This deletes the edited item together with its siblings, so its handle must not be used
    // afterwards.
    Refill(parent);
    return TRUE;
}

// Keeps Enter and Escape for the label edit, since a dialog would otherwise take them as OK and
// Cancel. Escape empties the text and then ends the edit as accepted, which leads OnEndLabelEdit
// into its branch for empty names.
BOOL CShellFolderTree::PreTranslateMessage(MSG* msg) {
    CEdit* edit = GetEditControl();
    if (edit != nullptr && msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        if (msg->wParam == VK_ESCAPE)
            edit->SetWindowText("");
        SendMessage(TVM_ENDEDITLABELNOW, FALSE, 0);
        return TRUE;
    }
    return CTreeCtrl::PreTranslateMessage(msg);
}

int CShellFolderTree::RefreshAfterDelete() {
    if (m_hCurrent != nullptr)
        SetItemState(m_hCurrent, 0, TVIS_DROPHILITED);
    HTREEITEM parent = m_hCurrent != nullptr ? GetParentItem(m_hCurrent) : nullptr;
    if (parent == nullptr)
        return 0;
    // The current item moves up before the refill, which deletes the old one.
    m_hCurrent = parent;
    Refill(parent);
    int result = 0;
    // A parent without a path is no folder on disk, so the selection falls back to the root and
    // the result is 1. The notified window gets the same value as wParam.
    if (PathOf(parent).empty()) {
        m_hCurrent = m_hRoot;
        result = 1;
    }
    m_strPath = PathOf(m_hCurrent).c_str();
    SetItemState(m_hCurrent, TVIS_DROPHILITED, TVIS_DROPHILITED);
    if (m_hWndNotify != nullptr)
        ::PostMessage(m_hWndNotify, m_nNotifyMsg, result, LPARAM(static_cast<LPCSTR>(m_strPath)));
    return result;
}

int CShellFolderTree::DeleteFolder(LPCSTR path) {
    const std::string folder = path != nullptr ? path : "";
    if (IsDriveRoot(folder))
        return 0;
    // A path whose attributes cannot be read, such as a folder already gone, counts as done.
    if (GetFileAttributes(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        return 1;
    return DeleteTree(folder) ? 1 : 0;
}

int CShellFolderTree::DeleteItemFolder(HTREEITEM item) {
    const std::string folder = item != nullptr ? PathOf(item) : std::string();
    if (IsDriveRoot(folder) || !DeleteTree(folder))
        return 0;
    // The item leaves the tree only after its folder has left the disk.
    DeleteItem(item);
    return 1;
}
