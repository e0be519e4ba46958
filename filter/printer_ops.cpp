/*
 * Binds the PWG functions into one constant table, in PrinterOps field order, shared by the
 * supported families.
 */
#include "printer_ops.h"

#include "page_header.h"
#include "pjl_frame.h"
#include "raster_encoder.h"

const PrinterOps g_PrinterOps = {PwgStartJob, PwgEndJob, PwgStartPage, PwgEndPage, PwgWriteRaster};

const PrinterOps* FindPrinterOps(int nFamily) {
  if (nFamily == 3 || nFamily == 4 || nFamily == 5) return &g_PrinterOps;
  return nullptr;
}
