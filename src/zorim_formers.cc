/*
 * Keeps a fixed table of pipe sizes in inches and prints it as a text table, with the two
 * diameters converted to millimetres on request.
 */
#include "zorim_formers.h"

#include "zorim_format.h"

namespace zorim {

const std::array<pvc_t, 16> pvc_params = {{
    {0.5, 0.84, 0.622},
    {0.75, 1.05, 0.824},
    {1, 1.315, 1.049},
    {1.25, 1.66, 1.38},
    {1.5, 1.9, 1.61},
    {2, 2.375, 2.067},
    {2.5, 2.875, 2.469},
    {3, 3.5, 3.068},
    {4, 4.5, 4.026},
    {5, 5.563, 5.047},
    {6, 6.625, 6.065},
    {8, 8.625, 7.981},
    {10, 10.75, 10.02},
    {12, 12.75, 11.938},
    {14, 14, 13.124},
    {16, 16, 15},
}};

std::string pvc_table(bool inches) {
  std::string table = pad_left("size", 6) + pad_left("od", 10) + pad_left("id", 10) + "\n";
  for (const pvc_t& p : pvc_params) {
    // The nominal size is never converted: 0.5 keeps that label while its od 0.84 becomes 21.336.
    double od = inches ? p.od : p.od * 25.4;
    double id = inches ? p.id : p.id * 25.4;
    table += fmt_g(p.sz, 6, 5) + fmt_g(od, 10, 5) + fmt_g(id, 10, 5) + "\n";
  }
  return table;
}

}  // namespace zorim
