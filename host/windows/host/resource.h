#ifndef TALVORIX_WINDOWS_HOST_RESOURCE_H
#define TALVORIX_WINDOWS_HOST_RESOURCE_H

// The window class's icon.
#define IDI_APP_ICON 101

#endif
