// Shared between the volume layer and the layout.
#pragma once

namespace fat32 {

// Sets the calling thread's last error code of the volume layer.
void SetLastErrorCode(int code);

} // namespace fat32
