#pragma once

// The services of the system the program is built for, under one name each.
#ifdef _WIN32
#include "platform/disk_files_windows.h"
#include "platform/hid_transport_windows.h"
#else
#include "platform/disk_files_linux.h"
#include "platform/hid_transport_hidapi.h"
#endif
#include "platform/instance_lock.h"

namespace zk {

#ifdef _WIN32
using SystemDiskFiles = WindowsDiskFiles;
using SystemHidTransport = WindowsHidTransport;
#else
using SystemDiskFiles = LinuxDiskFiles;
using SystemHidTransport = HidapiTransport;
#endif

}  // namespace zk
