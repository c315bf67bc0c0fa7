// The control registry file: one section per control class id with its ProgID, type library,
// library file, property page and the two "safe" flags (its marks in the two component categories);
// one section per property page class id with its ProgID and library; the "Component Categories"
// section with the two categories' descriptions. Kept as a profile file by the host. Register and
// unregister read the module's own table through its C factory.
#pragma once

#include "controls/shared/dispatch.h"

#include <memory>
#include <string>

namespace ctl {

// The two component categories a control is safe in, and their descriptions.
inline constexpr const char* kCategorySafeForScripting = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
inline constexpr const char* kCategorySafeForInitializing = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}";

// Loads the module ("Livara.dll" or a folder and file name) and writes its control's and its
// property page's entries; the categories are described when they are not yet.
bool RegisterControlModule(const std::string& registryFile, const std::string& library);
// Removes the entries of the module's classes (the control with its category marks and type
// library, the property page) and their ProgIDs; the categories' descriptions stay.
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
