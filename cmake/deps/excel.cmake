# Spreadsheets: expat streams .xlsx worksheets, FreeXL reads legacy .xls workbooks.
pkg_check_modules(VELLUMOR_EXCEL_EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(VELLUMOR_EXCEL_FREEXL REQUIRED IMPORTED_TARGET freexl)
target_link_libraries(vellumor_core PUBLIC PkgConfig::VELLUMOR_EXCEL_EXPAT PkgConfig::VELLUMOR_EXCEL_FREEXL)
