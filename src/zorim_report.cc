// Rows of the coil and transformer reports.  Every row is two blanks, the
// label in 12 columns and the value right-aligned in 10 ("%-12s%10.4g"),
// then the unit or note; a blank row is a lone "\n".
#include "zorim_report.h"

#include <cctype>
#include <string_view>

#include "zorim_format.h"

namespace zorim {
namespace {

// Items carry their own leading blank and trailing comma; the last comma
// goes when the line is finished.
std::string echo_finish(std::string prn_str) {
  // Only a trailing comma is removed, so an echo with no items keeps its colon, and one whose last
  // item has no comma is left alone. The two newlines end the line and add the blank row.
  if (!prn_str.empty() && prn_str.back() == ',') prn_str.pop_back();
  return prn_str + "\n\n";
}

// "  <label padded to 12><value in 10 columns><rest>"
std::string row(std::string_view label, std::string_view value, std::string_view rest) {
  // The value is not padded here: the caller passes it already 10 columns wide, or 20 for a row
  // with two values.
  return "  " + pad_right(label, 12) + std::string(value) + std::string(rest);
}
std::string row_g(std::string_view label, double v, std::string_view rest) {
  return row(label, fmt_g(v, 10, 4), rest);
}
std::string row_g2(std::string_view label, double v1, double v2, std::string_view rest) {
  return row(label, fmt_g(v1, 10, 4) + fmt_g(v2, 10, 4), rest);
}

}  // namespace

// Echoes the inputs that differ from their unset value (0, or 1 for the build), then lists the
// computed wire. Its rows are narrower than the coil's: a label of 10 columns and a value of 6.
std::string wire_report(const wire_design& d) {
  const wire_inputs& in = d.in;
  std::string prn_str = "> wire:";
  if (in.awg != 0) prn_str += " awg[" + fmt_v(in.awg) + "],";
  if (in.wcd_mm != 0) prn_str += " wcd[" + fmt_v(in.wcd_mm) + "]mm,";
  if (in.build != 1) prn_str += " b[" + fmt_v(in.build) + "],";
  prn_str = echo_finish(std::move(prn_str));
  // Appends to prn_str by reference, so the echo has to be finished before the first row is added.
  auto wire_row = [&](std::string_view label, std::string value, std::string_view unit) {
    prn_str += "  " + pad_right(label, 10) + value + std::string(unit) + "\n";
  };
  wire_row("AWG", fmt_g(d.awg, 6, 3), "");
  wire_row("Build", fmt_d(in.build, 6), "");
  wire_row("Cu Dia", fmt_g(d.wcd_mm, 6, 4), " mm");
  wire_row("OD", fmt_g(d.wd_mm, 6, 4), " mm");
  wire_row("Skin", fmt_g(d.skin_hz / 1000, 6, 4), " kHz");
  wire_row("DCR", fmt_g(d.dcr_ohm_per_m, 6, 4), " Ohms/m");
  return prn_str;
}

std::string lcf_report(const lcf_design& d) {
  const lcf_inputs& in = d.in;
  std::string prn_str = "> lcf:";
  // Width 0 asks for no padding, so the number sits tight inside the brackets.
  if (in.l_mh != 0) prn_str += " l[" + fmt_g(in.l_mh, 0, 4) + "]mH,";
  if (in.c_pf != 0) prn_str += " c[" + fmt_g(in.c_pf, 0, 4) + "]pF,";
  if (in.f_khz != 0) prn_str += " f[" + fmt_g(in.f_khz, 0, 4) + "]kHz,";
  // The last possible item, so it carries no comma for echo_finish to remove.
  if (in.r_ohms != 0) prn_str += " r[" + fmt_g(in.r_ohms, 0, 4) + "]Ohms";
  prn_str = echo_finish(std::move(prn_str));
  auto lcf_row = [&](std::string_view label, double v, std::string_view unit) {
    prn_str += "  " + pad_right(label, 3) + fmt_g(v, 6, 4) + std::string(unit) + "\n";
  };
  // The design is in SI units and the rows are scaled for reading: 0.002 H prints as 2 mH, 1e-10 F
  // as 100 pF and 50000 Hz as 50 kHz.
  lcf_row("L", 1000 * d.l_h, " mH");
  lcf_row("C", 1e12 * d.c_f, " pF");
  lcf_row("F", d.f_hz / 1000, " kHz");
  // Q is shown only along with a positive resistance.
  if (in.r_ohms > 0) {
    lcf_row("R", in.r_ohms, " Ohms");
    lcf_row("Q", lcf_q(d), "");
  }
  return prn_str;
}

// Repeats the inputs under the mode word, leaving out those at 0, or at 1 for the build and the
// donut count. Some items also depend on the mode: a form diameter is not echoed for brooks, ow is
// echoed only for choke and donut, and o and oo only for choke.
std::string coil_echo(const coil_inputs& in) {
  const std::string_view mode = in.mode;
  const bool brooks = mode == "brooks";
  const bool choke = mode == "choke";
  std::string prn_str = "> " + in.mode + ":";
  if (in.awg != 0) prn_str += " awg[" + fmt_v(in.awg) + "],";
  if (in.build != 1) prn_str += " b[" + fmt_v(in.build) + "],";
  if (in.wd_mm != 0) prn_str += " wd[" + fmt_v(in.wd_mm) + "]mm,";
  if (in.wcd_mm != 0) prn_str += " wcd[" + fmt_v(in.wcd_mm) + "]mm,";
  if (!brooks && in.fd_mm != 0) prn_str += " fd[" + fmt_v(in.fd_mm) + "]mm,";
  if ((choke || mode == "donut") && in.ow != 0) prn_str += " ow[" + fmt_v(in.ow) + "]turns,";
  if (choke && in.o != 1) prn_str += " o[" + fmt_v(in.o) + "]donuts,";
  if (choke && in.oo_mm != 0) prn_str += " oo[" + fmt_v(in.oo_mm) + "]mm,";
  if (in.f_khz != 0) prn_str += " f[" + fmt_v(in.f_khz) + "]kHz,";
  if (in.c_pf != 0) prn_str += " c[" + fmt_v(in.c_pf) + "]pF,";
  if (in.l_mh != 0) prn_str += " l[" + fmt_v(in.l_mh) + "]mH,";
  if (in.n != 0) prn_str += " n[" + fmt_v(in.n) + "]turns,";
  if (in.wl_m != 0) prn_str += " wl[" + fmt_v(in.wl_m) + "]m,";
  if (!in.file.empty()) prn_str += " file[" + in.file + "],";
  return echo_finish(std::move(prn_str));
}

// Builds the whole report as one string: the echo, then blocks for inductance and turns, wire,
// shape, inductance split and losses, parted by blank rows. Lengths ending in _m and inductances
// are scaled by 1000 to mm and mH, while fields ending in _mm print as they are.
std::string coil_report(const coil_design& d) {
  std::string prn_str = coil_echo(d.in);
  std::string type(d.in.mode);
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  prn_str += row("Type", pad_left(type, 10), "\n");
  prn_str += row_g("L total", 1000 * d.l_total, " mH\n");
  prn_str += row("N total", fmt_d(d.n, 10), " turns\n");
  prn_str += "\n";
  prn_str += row_g("Wire Length", d.wl_m, " m\n");
  prn_str += row_g("Wire Mass", d.kg * 1000, " g\n");
  prn_str += row("Wire AWG", fmt_g(d.awg, 10, 3), "\n");
  prn_str += row_g("Wire Cu Dia", d.wcd_mm, " mm\n");
  prn_str += row_g("Wire OD", d.wd_mm, " mm\n");
  prn_str += "\n";
  prn_str += row_g("Form Dia", d.fd_mm, " mm\n");
  prn_str += row_g("Turns OD", 1000 * d.dia_m, " mm\n");
  // With one donut, its cross-section is the whole coil's, so a single block describes both. With
  // more, the overall width comes first and a block for one donut follows.
  if (d.o == 1) {
    // The number in brackets is a count beside the measured size: layers for the height, turns per
    // layer for the width.
    prn_str += row_g("Turns Height", 1000 * d.height_m, " mm (" + fmt_v(d.layers) + ")\n");
    prn_str += row_g("Turns Width", 1000 * d.ow_m, " mm (" + fmt_v(d.ow) + ")\n");
    prn_str += row_g("Turns H/W", d.height_m / d.ow_m, " (x-section)\n");
    prn_str += row_g("Turns W/OD", d.width_m / d.dia_m, " (aspect)\n");
  } else {
    // width_m spans the whole row of donuts here, while ow_m below is the width of one.
    prn_str += row_g("Turns Width", 1000 * d.width_m, " mm\n");
    prn_str += row_g("Turns W/OD", d.width_m / d.dia_m, " (aspect)\n");
    prn_str += "\n";
    prn_str += row("Donuts", fmt_d(d.o, 10), "\n");
    prn_str += row_g("Donut N", d.on, " turns\n");
    prn_str += row_g("Donut Height", 1000 * d.height_m, " mm (" + fmt_v(d.layers) + ")\n");
    prn_str += row_g("Donut Width", 1000 * d.ow_m, " mm (" + fmt_v(d.ow) + ")\n");
    prn_str += row_g("Donut H/W", d.height_m / d.ow_m, " (x-section)\n");
    prn_str += row_g("Donut Gap", 1000 * d.gap_m, " mm");
    // The gap is in metres, so the tolerance is 0.001 mm: a gap of -5e-7 m passes as touching,
    // while -2e-6 m is marked. The note goes on the same row, which is why the newline is added
    // afterwards.
    if (d.gap_m < -1e-6) prn_str += " (COLLISION!)";
    prn_str += "\n";
  }
  prn_str += "\n";
  prn_str += row_g("L Mutual", 1000 * d.l_mut, " mH\n");
  prn_str += row_g("L Self", 1000 * d.l_self, " mH\n");
  prn_str += row_g("L M/S", d.l_mut / d.l_self, "\n");
  // Henries per metre times 1e6: 0.002 H on 100 m of wire prints as 20 uH/m.
  prn_str += row_g("L/Wire Len", 1e6 * d.l_total / d.wl_m, " uH/m\n");
  prn_str += "\n";
  prn_str += row_g("DCR", d.dcr, " Ohms\n");
  // skin and prox are printed as reciprocals, so a stored 0.5 reads as 2. These rows appear only
  // when the design has its AC figures.
  if (d.ac) {
    prn_str += row_g("Skin", 1 / d.skin, "\n");
    prn_str += row_g("Proximity", 1 / d.prox, "\n");
    prn_str += row_g("ACR", d.acr, " Ohms @ " + fmt_g(d.f_khz, 0, 4) + " kHz\n");
  }
  // At most one Q row is printed. A positive capacitance selects LCR Q even when a frequency is
  // set; without one, LR Q needs a positive frequency, and with neither there is no Q row.
  if (d.in.c_pf > 0) prn_str += row_g("LCR Q", d.q, " (CAUTION: NO SELF C!)\n");
  if (d.f_khz > 0 && d.in.c_pf <= 0) {
    prn_str += row_g("LR Q", d.q, " @ " + fmt_g(d.f_khz, 0, 4) + " kHz (CAUTION: NO SELF C!)\n");
  }
  return prn_str;
}

// The primary's turns and form diameter are echoed whatever their value; the other items are left
// out at 0, or at 1 for the two builds.
std::string xfmr_echo(const xfmr_inputs& in) {
  std::string prn_str = "> xfmr:";
  prn_str += " n[" + fmt_v(in.n) + "]turns,";
  if (in.awg != 0) prn_str += " awg[" + fmt_v(in.awg) + "],";
  if (in.build != 1) prn_str += " b[" + fmt_v(in.build) + "],";
  if (in.wd_mm != 0) prn_str += " wd[" + fmt_v(in.wd_mm) + "]mm,";
  if (in.wcd_mm != 0) prn_str += " wcd[" + fmt_v(in.wcd_mm) + "]mm,";
  prn_str += " fd[" + fmt_v(in.fd_mm) + "]mm,";
  if (in.ow != 0) prn_str += " ow[" + fmt_v(in.ow) + "]turns,";
  if (in.oo_mm != 0) prn_str += " oo[" + fmt_v(in.oo_mm) + "]mm,";
  // The secondary's items appear only for what was typed; the rest is the
  // primary's.
  if (in.n2 != 0) prn_str += " n2[" + fmt_v(in.n2) + "]turns,";
  if (in.awg2 != 0) prn_str += " awg2[" + fmt_v(in.awg2) + "],";
  if (in.build2 != 1) prn_str += " b2[" + fmt_v(in.build2) + "],";
  if (in.wd2_mm != 0) prn_str += " wd2[" + fmt_v(in.wd2_mm) + "]mm,";
  if (in.wcd2_mm != 0) prn_str += " wcd2[" + fmt_v(in.wcd2_mm) + "]mm,";
  if (in.fd2_mm != 0) prn_str += " fd2[" + fmt_v(in.fd2_mm) + "]mm,";
  if (in.ow2 != 0) prn_str += " ow2[" + fmt_v(in.ow2) + "]turns,";
  if (!in.file.empty()) prn_str += " file[" + in.file + "],";
  return echo_finish(std::move(prn_str));
}

// Prints the primary in the first value column and the secondary in the second. From the gap
// onwards the figures belong to the pair, so those rows have a single value.
std::string xfmr_report(const xfmr_design& d) {
  std::string prn_str = xfmr_echo(d.in);
  prn_str += row_g2("L Total", d.l_total * 1000, d.l2_total * 1000, " mH\n");
  // Two 10-column numbers joined into one value keep the columns in line with those of row_g2.
  prn_str += row("N Total", fmt_d(d.n, 10) + fmt_d(d.n2, 10), " turns\n");
  prn_str += "\n";
  prn_str += row_g2("Wire Length", d.wl_m, d.wl2_m, " m\n");
  prn_str += row_g2("Wire Mass", d.kg * 1000, d.kg2 * 1000, " g\n");
  prn_str += row("Wire AWG", fmt_g(d.awg, 10, 3) + fmt_g(d.awg2, 10, 3), "\n");
  prn_str += row_g2("Wire Cu Dia", d.wcd_mm, d.wcd2_mm, " mm\n");
  prn_str += row_g2("Wire OD", d.wd_mm, d.wd2_mm, " mm\n");
  prn_str += "\n";
  prn_str += row_g2("Form Dia", d.fd_mm, d.fd2_mm, " mm\n");
  prn_str += row_g2("Turns OD", d.dia_m * 1000, d.dia2_m * 1000, " mm\n");
  prn_str += row("Turns Layers", fmt_d(d.layers, 10) + fmt_d(d.layers2, 10), "\n");
  prn_str += row_g2("Turns Height", d.height_m * 1000, d.height2_m * 1000, " mm\n");
  prn_str += row_g2("Turns Width", d.width_m * 1000, d.width2_m * 1000, " mm\n");
  // Both ratios are taken in metres, so no scaling is needed.
  prn_str +=
      row_g2("Turns H/W", d.height_m / d.width_m, d.height2_m / d.width2_m, " (x-section)\n");
  prn_str += row_g2("Turns W/OD", d.width_m / d.dia_m, d.width2_m / d.dia2_m, " (aspect)\n");
  prn_str += "\n";
  prn_str += row_g2("L/Wire Len", 1e6 * d.l_total / d.wl_m, 1e6 * d.l2_total / d.wl2_m, " uH/m\n");
  prn_str += row_g2("L Mutual", d.l_mut * 1000, d.l2_mut * 1000, " mH\n");
  prn_str += row_g2("L Self", d.l_self * 1000, d.l2_self * 1000, " mH\n");
  prn_str += row_g2("L M/S", d.l_mut / d.l_self, d.l2_mut / d.l2_self, "\n");
  prn_str += row_g2("DCR", d.dcr, d.dcr2, " Ohms\n");
  prn_str += "\n";
  prn_str += row_g("Gap", d.gap_m * 1000, " mm");
  // Same tolerance as for donuts: only an overlap of more than 0.001 mm is marked, on the row
  // still open.
  if (d.gap_m < -1e-6) prn_str += " (COLLISION!)";
  prn_str += "\n";
  prn_str += row_g("LX Mutual", d.lx_mut * 1000, " mH\n");
  prn_str += row_g("L Total", (d.l_total + d.lx_mut + d.l2_total) * 1000, " mH\n");
  prn_str += row_g("k", d.k, "\n");
  return prn_str;
}

}  // namespace zorim
