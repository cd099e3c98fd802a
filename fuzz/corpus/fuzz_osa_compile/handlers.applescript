property base : 10
global total
on run argv
	set total to 0
	repeat with i from 1 to base by 2
		set total to total + i
	end repeat
	try
		error "boom" number 7
	on error msg number n
		set total to total & msg & n
	end try
	return total
end run
on open theItems
	repeat with f in theItems
		log POSIX path of f
	end repeat
end open
