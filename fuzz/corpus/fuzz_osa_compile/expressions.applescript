set L to {1, 2.5, "a", {name:"x", button returned:"OK"}, missing value, true}
set end of L to item -1 of L
set AppleScript's text item delimiters to ","
set s to text items of "a,b,c" as text
if s contains "b" and not (3 is greater than or equal to 4) then
	set r to (count of L) & length of s & (text 1 thru 2 of s) & (words of "x y")
else if s starts with "a" then
	set r to "5" + 3 div 2 mod 7 ^ 2
end if
tell application "Finder" to quit
tell application id "org.x.App"
	open POSIX file "/tmp/x"
	activate
end tell
display dialog "Go?" buttons {"No", "Yes"} default button 2 with title "T"
do shell script "echo hi" without altering line endings
path to desktop from user domain as text
