// The printer driver of a model: PAPPL's driver data and the capability
// attributes, all from the model's own files (see model_catalog.h).
#pragma once

#include <pappl/pappl.h>

// Driver callback (papplSystemSetPrinterDrivers); data is the AppContext.
bool DriverCallback(pappl_system_t* system, const char* pszDriverName, const char* pszDeviceUri,
                    const char* pszDeviceId, pappl_pr_driver_data_t* pData, ipp_t** ppAttrs, void* pContext);

// Printer creation callback: the supplies, reported with unknown levels.
void PrinterCreatedCallback(pappl_printer_t* printer, void* pContext);
