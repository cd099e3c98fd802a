if x then
  repeat
