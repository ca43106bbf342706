\version "2.24.0"
\include "staff.ily"
% E5, the open Mi string.
% The note head takes the string's colour, #e08a1e.
\openString #(rgb-color 0.878 0.541 0.118) e''1
