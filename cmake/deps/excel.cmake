# Spreadsheets: expat streams .xlsx worksheets; libgsf opens the OLE2 container of legacy .xls
# workbooks (the BIFF records inside are read by our own code; glib's checksums serve the
# decryption of workbooks protected with Excel's default password).
pkg_check_modules(VELLUMOR_EXCEL_EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(VELLUMOR_EXCEL_GSF REQUIRED IMPORTED_TARGET libgsf-1)
target_link_libraries(vellumor_core PUBLIC PkgConfig::VELLUMOR_EXCEL_EXPAT PkgConfig::VELLUMOR_EXCEL_GSF)
