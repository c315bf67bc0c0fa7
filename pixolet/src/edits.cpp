// Picture edits on the working copy, save as, print and delete.
#include "pixolet/pixolet.h"

#include <cstdio>

namespace {

// Changes, exports, prints and deletes pictures of the open folder. Edits load the working copy
// into m_picture, change it and write it back, so successive edits build on each other, while
// thumbnails, printing and the plain copy read the picture file itself. Deletion runs from the
// button through the selected items to one file at a time, and a record and its list item go only
// after the file has gone. The methods share m_current, the list item being worked on, where a
// negative value means none.
std::string Format(UINT id, const std::string& a, const std::string& b = std::string()) {
    char text[2048];
    // Text past 2047 characters is cut off, which a long list of failed names can reach. A text
    // with a single placeholder ignores the second argument.
    std::snprintf(text, sizeof text, static_cast<LPCSTR>(LoadText(id)), a.c_str(), b.c_str());
    return text;
}

} // namespace

// An empty date or a negative item leaves the column as it was.
void CPixolet::SetDateColumn(int item, const std::string& path) {
    const std::string date = FileDate(path);
    if (!date.empty() && item >= 0)
        m_list.SetItemText(item, 2, date.c_str());
}

void CPixolet::ApplyPictureEdit(UINT id) {
    if (m_current < 0 || !CanEdit())
        return;
    const std::string path = PicturePath(m_current);
    const DWORD type = PictureType(m_current);
    if (m_picture.Load(WorkingCopy().c_str(), type)) {
        // Each kernel's weights add up to the divisor passed to Filter, so flat areas keep their
        // brightness: 8 + 8 * 1 = 16 and 15 - 8 = 7. With all nine pixels at 100, softening gives
        // 1600 / 16 and sharpening 700 / 7, both 100.
        static const long kSoften[9] = {1, 1, 1, 1, 8, 1, 1, 1, 1};
        static const long kSharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
        switch (id) {
        case IDC_ROTATE_LEFT:
            m_picture.RotateLeft();
            break;
        case IDC_ROTATE_RIGHT:
            m_picture.RotateRight();
            break;
        case IDC_MIRROR:
            m_picture.Mirror();
            break;
        case IDC_FLIP:
            m_picture.Flip();
            break;
        case IDC_LIGHTEN:
            m_picture.Light(20, 0);
            break;
        case IDC_DARKEN:
            m_picture.Light(-20, 0);
            break;
        case IDC_MORE_CONTRAST:
            m_picture.Light(0, 20);
            break;
        case IDC_LESS_CONTRAST:
            m_picture.Light(0, -20);
            break;
        case IDC_SOFTEN:
            m_picture.Filter(kSoften, 3, 16, 0);
            break;
        case IDC_SHARPEN:
            m_picture.Filter(kSharpen, 3, 7, 0);
            break;
        default:
            // An unknown command leaves before the save, so neither the working copy nor the view
            // is touched.
            return;
        }
        if (m_picture.Save(WorkingCopy().c_str(), type)) {
            // Set only once the working copy is written; a failed save does not mark an edit as
            // pending.
            m_bEditsPending = TRUE;
            Report("edit %u on %s", id, path.c_str());
        } else
            ShowError(Format(IDS_CANNOT_SAVE, WorkingCopy()));
    }
    ResetZoom();
    RefreshThumbnail(m_current);
    m_bigView.ShowPicture(1.0f);
    SetDateColumn(m_current, path);
}

void CPixolet::RefreshThumbnail(int item) {
    PictureFileRecord* record = RecordForItem(item);
    if (record == nullptr)
        return;
    m_list.SetRedraw(FALSE);
    m_folder = WithSlash(m_folder);
    // The image is replaced in place, so the item keeps its position. The tile shows the picture file
    // (decoded by its own type), never the working copy.
    CxImage picture;
    picture.LoadThumbnail(JoinPath(m_folder, record->name).c_str(), PictureTypeByTail(record->name), 100, 90);
    // The tile's place in the image list is asked from the item, because it need not equal the
    // item's position.
    LVITEM lv{};
    lv.mask = LVIF_IMAGE;
    lv.iItem = item;
    m_list.GetItem(&lv);
    HBITMAP bitmap = MakeTile(picture);
    // The image list takes its own copy of the bits, and the CBitmap from FromHandle does not own
    // the handle, so the bitmap has to be deleted here.
    m_normalImages.Replace(lv.iImage, CBitmap::FromHandle(bitmap), nullptr);
    DeleteObject(bitmap);
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
}

void CPixolet::OnSaveEditedAs() {
    PictureFileRecord* record = RecordForItem(m_current);
    if (record == nullptr || !CanEdit())
        return;
    const std::string name = record->name;
    const DWORD type = PictureType(m_current);
    // The filter and the encoding both follow the current picture's type, not the extension of the
    // name that is chosen.
    const std::string target =
        AskPath(TRUE, name,
                static_cast<LPCSTR>(LoadText(type == CXIMAGE_FORMAT_JPG ? IDS_FILTER_JPG : IDS_FILTER_BMP)));
    bool written = false;
    if (m_picture.Load(WorkingCopy().c_str(), type)) {
        if (!target.empty()) {
            written = m_picture.Save(target.c_str(), type);
            if (written)
                Report("saved as %s", target.c_str());
            else
                ShowError(Format(IDS_CANNOT_SAVE, target));
        }
        m_bEditsPending = TRUE;
    }
    ResetZoom();
    RefreshThumbnail(m_current);
    m_bigView.ShowPicture(1.0f);
    if (written)
        SetDateColumn(m_current, target);
}

// Copies the picture file byte for byte without decoding it, so edits that exist only in the
// working copy are not in the result.
void CPixolet::SavePictureFileAs() {
    PictureFileRecord* record = RecordForItem(m_current);
    if (record == nullptr)
        return;
    const DWORD type = PictureType(m_current);
    const std::string target =
        AskPath(TRUE, record->name,
                static_cast<LPCSTR>(LoadText(type == CXIMAGE_FORMAT_JPG ? IDS_FILTER_JPG : IDS_FILTER_BMP)));
    if (target.empty())
        return;
    // FALSE lets the copy replace an existing target.
    if (!CopyFile(PicturePath(m_current).c_str(), target.c_str(), FALSE))
        ShowError(Format(IDS_CANNOT_SAVE, target));
}

void CPixolet::PrintCurrentPicture() {
    if (m_records.empty() || m_current < 0)
        return;
    CClientDC dc(this);
    const std::string path = PicturePath(m_current);
    std::string output;
    // PrintPicture fills output with the destination, which the log and the status line then show.
    // When it returns false, both stay unchanged.
    if (!m_print.PrintPicture(path.c_str(), &dc, &output))
        return;
    Report("printed %s to %s", path.c_str(), output.c_str());
    // The operator is told where the page went.
    CString text;
    text.Format(LoadText(IDS_PRINTED_TO), output.c_str());
    SetStatus(0, text);
}

void CPixolet::OnDeleteButton() {
    if (Ask(LoadText(IDS_CONFIRM_DELETE), MB_YESNO | MB_ICONQUESTION | MB_RIGHT) != IDYES)
        return;
    DeleteSelectedPictures();
    ChangeView(ID_VIEW_THUMBNAILS);
}

bool CPixolet::DeletePictureAt(int item) {
    PictureFileRecord* record = RecordForItem(item);
    if (record == nullptr)
        return false;
    const std::string path = JoinPath(m_folder, record->name);
    // A file that cannot be deleted stays in the list and the records.
    if (!DeleteFile(path.c_str()))
        return false;
    // The list item and the record are matched by key, not by position, so the two may be in
    // different orders.
    const DWORD key = record->key;
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->key == key) {
            m_records.erase(it);
            // The erase invalidates the iterator, so the loop must end here.
            break;
        }
    }
    m_list.DeleteItem(item);
    // Arranging again closes the gap that the removed tile leaves.
    m_list.SendMessage(LVM_ARRANGE, 0, 0);
    return true;
}

void CPixolet::DeleteSelectedPictures() {
    m_bDeleting = TRUE;
    m_list.SetRedraw(FALSE);
    int deleted = 0;
    std::string failed;
    // Going from the last item down keeps the indexes still to be visited valid: with items 1 and
    // 3 selected, removing 3 first leaves 1 where it was.
    for (int i = m_list.GetItemCount() - 1; i >= 0; --i) {
        if (!(m_list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        const PictureFileRecord* record = RecordForItem(i);
        // The name is copied first, because a successful deletion erases the record it comes from.
        const std::string name = record != nullptr ? record->name : "";
        if (DeletePictureAt(i)) {
            ++deleted;
        } else {
            failed += (failed.empty() ? "" : ", ") + name;
        }
    }
    const int count = m_list.GetItemCount();
    // After one deletion the index stays, so the next picture moves into it, or is pulled back to
    // the end: with m_current 4 and 4 items left it becomes 3. After several it restarts at 0, and
    // if nothing was deleted from a list that still has items it is unchanged.
    if (count == 0)
        m_current = -1;
    else if (deleted == 1)
        m_current = m_current >= count ? count - 1 : m_current;
    else if (deleted > 1)
        m_current = 0;
    DisplayFileInfo();
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
    m_bDeleting = FALSE;
    Report("deleted %d, %d left", deleted, count);
    if (!failed.empty())
        ShowError(Format(IDS_CANNOT_DELETE, failed));
}
