#pragma once

// The lighting module's selector dispatch. It is the collection's FilterCall with these
// differences: before any selector but About the host must once per process offer the Buffer and
// ChannelPorts suites (else -30900 once, and every later call does nothing); Continue and Finish
// load the parameters; Start tiles along the host's tiles when the effect has no border, and does
// not set the input rate, request tiles again or clear the requests; pixels travel through the
// suites only; the dialog and the About box are the dialog-manager ones.

#include "framework/BandPlan.h"
#include "host/FilterCall.h"
#include "host/HostImage.h"

namespace orvo::host { class PS_RenderDriver; }

namespace orvo::lighting {

// The entry of PIMAIN_Light's selector work (the FilterCall is made by host::filterEntry).
void dispatchLight(host::FilterCall& call, int16_t selector);

// The Start selector's run.
void startLight(host::FilterCall& call);

// The first band: the host tile at the tile origin.
fx::Rect firstLightTile(const host::FilterLayout& layout);
// The tiles of a run: with no border (firstInput equals the first tile) the host's tiles across and
// down; otherwise full-width bands of the host's tile height grown by the borders.
fx::BandPlan planLightTiles(const host::FilterLayout& layout, fx::Point imageSize, const fx::Rect& firstInput);
// Renders the document tile by tile; false when the host asked to abort. Fails as the host's band
// loop does (PS_RenderDriver::renderDocument).
bool renderLightDocument(host::PS_RenderDriver& run, int32_t bytesPerChannel);

// The once-per-process suite test, for a fresh start in tests.
void resetSuiteCheck();

} // namespace orvo::lighting
