\version "2.24.0"
\include "staff.ily"
% D4, the open Ré string.
% The note head takes the string's colour, #2f6fd6.
\openString #(rgb-color 0.184 0.435 0.839) d'1
