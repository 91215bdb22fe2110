/*
 * Constructs the about box from its dialog resource.
 */
#include "app/about_dlg.h"

#include "resources/resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
