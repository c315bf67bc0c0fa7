// The control registry file: one section per control class id with its ProgID, type library,
// library file and the two "safe" flags, kept as a profile file by the host. Register and
// unregister read the module's own table through its C factory.
#pragma once

#include "controls/shared/dispatch.h"

#include <memory>
#include <string>

namespace ctl {

// Loads the module ("Livara.dll" or a folder and file name) and writes its control's entry.
bool RegisterControlModule(const std::string& registryFile, const std::string& library);
// Removes the entry of the module's control (the class, its ProgID and its type library).
bool UnregisterControlModule(const std::string& registryFile, const std::string& library);

// A control created from the registry; it keeps its module loaded while it lives.
struct ControlDeleter {
    void* module = nullptr;
    void operator()(Control* control) const;
};
using HostedControl = std::unique_ptr<Control, ControlDeleter>;
// Null when the ProgID is not registered, its module does not load or is not safe for scripting.
HostedControl CreateControlByProgId(const std::string& registryFile, const std::string& progid,
                                    const HostSite& site);

// Origin allow-list of the host: scheme://host[:port] of the page compared with each allowed origin
// (exactly, without regard to case of scheme and host).
bool OriginAllowed(const std::string& pageUrl, const std::string& allowList);

} // namespace ctl
