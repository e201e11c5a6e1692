// The resource ids the installers' dialogs share between their resource
// scripts and their code; plain defines, as the resource compiler reads them.
#pragma once

#define ZK_IDD_ABOUT 100
#define ZK_IDS_ABOUT 101
#define ZK_IDD_MAIN 102
#define ZK_IDI_PROGRAM 128
#define ZK_IDC_TEXT 1001
#define ZK_IDC_CONTINUE 1000
// The system-menu command of the about entry.
#define ZK_IDM_ABOUT 16
